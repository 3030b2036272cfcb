import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Wrenly.Ui
import Wrenly.Reader
import Wrenly.ReaderScreen

// The EPUB reader: top bar, contents panel, the page with its overlays, the
// notes drawer, the chrome and the sheets. Layout and bindings only; the view
// model holds the state. `closed` tells the host to drop the screen.
FocusScope {
    id: screen
    objectName: "ReaderScreen"
    required property string bookId
    // Where to open instead of where the book was left (a notebook's passage); empty for none.
    property string initialCfi: ""
    signal closed()

    readonly property ReaderViewModel viewModel: vm
    readonly property var opts: vm.options
    readonly property color background: opts.background || "#1E1E1E"
    readonly property color foreground: opts.foreground || "#CCCCCC"
    readonly property bool editingText: TextFocus.isEditingText(screen.Window.activeFocusItem)

    focus: true

    ReaderViewModel {
        id: vm
        services: ScreenServices
        bookId: screen.bookId
        initialCfi: screen.initialCfi
        onCloseRequested: screen.closed()
        onSearchRequested: searchPopup.open()
    }

    // Window-wide, so the keys still turn pages while the web view holds the focus.
    component ReaderKey: Shortcut {
        required property string action
        sequences: vm.keysOf(action)
        context: Qt.WindowShortcut
        autoRepeat: true
        enabled: screen.visible && !searchPopup.opened && vm.keyAllowed(action, screen.editingText)
        onActivated: vm.runKey(action)
    }
    ReaderKey { action: "prev" }
    ReaderKey { action: "next" }
    ReaderKey { action: "focus" }
    ReaderKey { action: "escape" }
    ReaderKey { action: "contents" }
    ReaderKey { action: "notes" }
    ReaderKey { action: "search" }
    ReaderKey { action: "bookmark" }

    // Minimising or hiding the window pauses the reading session and saves the place.
    Connections {
        target: screen.Window.window
        function onVisibilityChanged(visibility) {
            if (visibility === Window.Minimized || visibility === Window.Hidden) vm.applicationPaused()
            else vm.applicationResumed()
        }
    }

    Rectangle { anchors.fill: parent; color: screen.background }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ReaderTopBar {
            visible: !vm.focusMode
            Layout.fillWidth: true
            Layout.preferredHeight: 44
            color: screen.background
            foreground: screen.foreground
            title: vm.bookTitle
            chapterTitle: vm.chapterTitle
            contentsOpen: vm.contentsPanelOpen
            focusMode: vm.focusMode
            bookmarked: vm.bookmarked
            onBack: vm.back()
            onToggleContents: vm.toggleContentsPanel()
            onSearch: vm.openSearch()
            onToggleBookmark: vm.toggleBookmark()
            onToggleFocus: vm.toggleFocusMode()
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            ReaderTocSheet {
                visible: vm.contentsPanelOpen && !vm.focusMode
                Layout.preferredWidth: 284
                Layout.fillHeight: true
                color: screen.background
                textColor: screen.foreground
                toc: vm.toc
                bookmarks: vm.bookmarks
                highlights: vm.highlights
                canShare: vm.quoteAvailable
                canExport: true
                onExportRequested: vm.exportHighlights()
                onTocTap: href => vm.jumpTo(href)
                onBookmarkTap: cfi => vm.jumpTo(cfi)
                onHighlightTap: cfi => vm.jumpTo(cfi)
                onDeleteBookmark: id => vm.deleteBookmark(id)
                onDeleteHighlight: id => vm.deleteHighlightById(id)
                onShareHighlight: id => vm.shareHighlightFromContents(id)
                Rectangle { anchors.right: parent.right; width: 1; height: parent.height; color: Qt.alpha(screen.foreground, 0.1) }
            }

            Item {
                id: pageArea
                objectName: "readerPageArea"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                readonly property real gutter: vm.gutterFor(width)

                MouseArea {
                    anchors.fill: parent
                    onClicked: vm.pageLayerClicked()
                }

                Item {
                    id: pageColumn
                    objectName: "readerPageColumn"
                    width: Math.min(pageArea.width, vm.maxPageWidth)
                    height: pageArea.height
                    anchors.horizontalCenter: parent.horizontalCenter

                    Loader {
                        id: webLoader
                        anchors.fill: parent
                        active: vm.bridge !== null
                        sourceComponent: ReaderWebView {
                            objectName: "readerWebView"
                            bridge: vm.bridge
                        }
                    }
                    // Ctrl with the wheel would zoom the web page, which lays the book out
                    // anew at another size; the reader's type size is set in 排版.
                    MouseArea {
                        anchors.fill: parent
                        acceptedButtons: Qt.NoButton
                        onWheel: wheel => wheel.accepted = (wheel.modifiers & Qt.ControlModifier) !== 0
                    }
                    // A page that failed (or never showed the book) is covered by what
                    // went wrong, with a retry when the page can be loaded again.
                    Rectangle {
                        objectName: "readerErrorView"
                        visible: vm.errorMessage !== ""
                        anchors.fill: parent
                        color: screen.background
                        MouseArea { anchors.fill: parent }
                        Column {
                            anchors.centerIn: parent
                            width: Math.min(parent.width - 48, 420)
                            spacing: 16
                            Text {
                                objectName: "readerError"
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                wrapMode: Text.Wrap
                                text: vm.errorMessage
                                color: screen.foreground; font.pixelSize: 15
                            }
                            Text {
                                objectName: "readerErrorDetail"
                                visible: vm.errorDetail !== ""
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                wrapMode: Text.Wrap
                                maximumLineCount: 4
                                elide: Text.ElideRight
                                text: "页面报告：" + vm.errorDetail
                                color: Qt.alpha(screen.foreground, 0.6); font.pixelSize: 12
                            }
                            Row {
                                anchors.horizontalCenter: parent.horizontalCenter
                                spacing: 12
                                ReaderTextButton {
                                    objectName: "readerRetry"
                                    visible: vm.canRetry
                                    text: "重试"
                                    filled: true
                                    onClicked: vm.retry()
                                }
                                ReaderTextButton {
                                    objectName: "readerErrorBack"
                                    text: "返回书架"
                                    textColor: screen.foreground
                                    onClicked: vm.back()
                                }
                            }
                        }
                    }
                    ReaderSelectionBubble {
                        anchors.fill: parent
                        visible: vm.hasSelection
                        viewModel: vm
                    }
                }

                component EdgeButton: Item {
                    id: edge
                    required property bool isNext
                    width: pageArea.gutter
                    height: pageArea.height
                    visible: vm.edgeButtonsFor(pageArea.width)
                    Rectangle {
                        anchors.centerIn: parent
                        width: 40; height: 40; radius: 20
                        color: Qt.alpha(screen.foreground, 0.08)
                        opacity: edgeMouse.containsMouse ? 0.88 : 0
                        Behavior on opacity { NumberAnimation { duration: 140 } }
                        AppIcon { anchors.centerIn: parent; name: edge.isNext ? "chevron_right" : "chevron_left"; width: 22; height: 22; color: screen.foreground }
                    }
                    MouseArea {
                        id: edgeMouse
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: edge.isNext ? vm.nextPage() : vm.prevPage()
                    }
                }
                EdgeButton { objectName: "edgePrev"; isNext: false; anchors.left: parent.left }
                EdgeButton { objectName: "edgeNext"; isNext: true; anchors.right: parent.right }

                Rectangle {
                    visible: vm.remoteProgressLabel !== ""
                    anchors { horizontalCenter: parent.horizontalCenter; top: parent.top; topMargin: 12 }
                    width: remoteRow.width + 24; height: 40; radius: 12
                    color: screen.background
                    border { color: Qt.alpha(screen.foreground, 0.12); width: 1 }
                    Row {
                        id: remoteRow
                        anchors.centerIn: parent
                        spacing: 10
                        AppIcon { name: "cloud_done_outlined"; width: 18; height: 18; color: "#BC513B"; anchors.verticalCenter: parent.verticalCenter }
                        Text { text: vm.remoteProgressLabel; color: screen.foreground; font.pixelSize: 13; anchors.verticalCenter: parent.verticalCenter }
                        Button { text: "跳转过去"; flat: true; palette.buttonText: "#BC513B"; onClicked: vm.jumpToRemoteProgress() }
                        ToolButton {
                            ToolTip.text: "忽略"; ToolTip.visible: hovered
                            contentItem: Item { AppIcon { anchors.centerIn: parent; name: "close"; width: 14; height: 14; color: screen.foreground } }
                            onClicked: vm.dismissRemoteProgress()
                        }
                    }
                }

                Rectangle {
                    objectName: "readerLoading"
                    visible: vm.isLoading
                    anchors.fill: parent
                    color: screen.background
                    BusyIndicator { anchors.centerIn: parent; running: parent.visible; palette.dark: screen.foreground }
                }

                // Running header and footer while the chrome is hidden.
                Item {
                    anchors.fill: parent
                    opacity: !vm.controlsVisible && !vm.isLoading && vm.errorMessage === "" ? 1 : 0
                    Behavior on opacity { NumberAnimation { duration: 200 } }
                    Item {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.min(parent.width, 720) - 2 * (screen.opts.pagePadding || 24)
                        height: parent.height
                        Text {
                            objectName: "runningHeader"
                            y: 22
                            width: parent.width
                            text: vm.runningHeader
                            elide: Text.ElideRight
                            color: Qt.alpha(screen.foreground, screen.opts.dark ? 0.55 : 0.45)
                            font.pixelSize: 11
                        }
                        Text {
                            objectName: "pageCounter"
                            anchors { left: parent.left; bottom: parent.bottom; bottomMargin: 18 }
                            text: vm.pageCounter
                            color: Qt.alpha(screen.foreground, 0.45)
                            font.pixelSize: 11
                        }
                        Text {
                            id: clock
                            anchors { right: parent.right; bottom: parent.bottom; bottomMargin: 18 }
                            property date now: new Date()
                            text: Qt.formatTime(now, "HH:mm")
                            color: Qt.alpha(screen.foreground, 0.45)
                            font.pixelSize: 11
                            Timer { interval: 30000; repeat: true; running: true; onTriggered: clock.now = new Date() }
                        }
                    }
                }

                ReaderChrome {
                    anchors.fill: parent
                    viewModel: vm
                }

                Loader {
                    anchors.fill: parent
                    active: vm.notePanel.id !== undefined
                    sourceComponent: ReaderNotePanel {
                        highlight: vm.notePanel
                        background: screen.background
                        foreground: screen.foreground
                        dark: screen.opts.dark === true
                        closing: vm.notePanelClosing
                        canQuery: vm.queryAvailable
                        formatTime: time => vm.noteTimestamp(time)
                        onWriteNote: vm.writeNoteFromPanel(highlight.id)
                        onEditNote: noteId => vm.editNoteFromPanel(highlight.id, noteId)
                        onDeleteNote: noteId => vm.deleteNote(highlight.id, noteId)
                        onStyleChanged: (type, color) => vm.updateStyleOf(highlight.id, type, color)
                        onCopyText: vm.copyQuoteText(highlight.headline)
                        onShareQuote: vm.shareHighlight(highlight.id)
                        onDeleteHighlight: vm.deleteHighlightFromPanel(highlight.id)
                        onQuery: vm.queryHighlight(highlight.id)
                        onDeleteAiThread: threadId => vm.deleteAiThread(highlight.id, threadId)
                        onCopyAiThread: threadId => vm.copyAiThread(highlight.id, threadId)
                        onCloseRequested: vm.closeNotePanel()
                    }
                }

                Loader {
                    anchors.fill: parent
                    active: vm.linkPreview.title !== undefined
                    sourceComponent: LinkPreviewPanel {
                        preview: vm.linkPreview
                        background: screen.background
                        foreground: screen.foreground
                        dark: screen.opts.dark === true
                        onCloseRequested: vm.closeLinkPreview()
                        onJumpRequested: vm.jumpToPreviewTarget()
                    }
                }

                Rectangle {
                    objectName: "jumpBackPill"
                    visible: vm.jumpBackLabel !== "" && !vm.controlsVisible && !vm.isLoading
                    anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 44 }
                    width: pillRow.width + 20; height: 36; radius: 18
                    color: screen.opts.dark ? "#FA222222" : "#FAFFFFFF"
                    border { color: Qt.alpha(screen.foreground, 0.12); width: 1 }
                    Row {
                        id: pillRow
                        anchors.centerIn: parent
                        spacing: 8
                        Row {
                            spacing: 6
                            anchors.verticalCenter: parent.verticalCenter
                            AppIcon { name: "undo"; width: 16; height: 16; color: "#BC513B"; anchors.verticalCenter: parent.verticalCenter }
                            Text { text: vm.jumpBackLabel; color: screen.foreground; font.pixelSize: 13; anchors.verticalCenter: parent.verticalCenter }
                            TapHandler { onTapped: vm.returnToJumpAnchor() }
                        }
                        Rectangle { width: 1; height: 16; color: Qt.alpha(screen.foreground, 0.2); anchors.verticalCenter: parent.verticalCenter }
                        ToolButton {
                            implicitWidth: 24; implicitHeight: 24
                            anchors.verticalCenter: parent.verticalCenter
                            ToolTip.text: "留在当前位置"; ToolTip.visible: hovered
                            contentItem: Item { AppIcon { anchors.centerIn: parent; name: "close"; width: 12; height: 12; color: screen.foreground } }
                            onClicked: vm.dropJumpAnchor()
                        }
                    }
                }
            }

            BookNotesDrawer {
                visible: vm.notesDrawerOpen && !vm.focusMode
                Layout.preferredWidth: 340
                Layout.fillHeight: true
                color: screen.background
                textColor: screen.foreground
                highlights: vm.highlights
                onOpenRequested: id => vm.openNotePanel(id)
                onLocateRequested: cfi => vm.jumpTo(cfi)
                onCloseRequested: vm.closeNotesDrawer()
            }
        }
    }

    Loader {
        anchors.fill: parent
        active: vm.imageShown
        sourceComponent: ReaderImageViewer {
            image: vm.viewedImage
            onCloseRequested: vm.closeImage()
        }
    }

    Popup {
        id: searchPopup
        objectName: "searchPopup"
        parent: Overlay.overlay
        // A popup takes no style from the screen under it: its field follows the app's theme, as its card does.
        Material.theme: AppTheme.dark ? Material.Dark : Material.Light
        anchors.centerIn: parent
        width: Math.min(560, screen.width - 40)
        height: Math.min(600, screen.height - 40)
        modal: true
        focus: true
        padding: 16
        background: Rectangle { radius: 16; color: AppTheme.dark ? "#262626" : "white" }
        contentItem: ColumnLayout {
            spacing: 8
            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: 28
                Text { anchors.verticalCenter: parent.verticalCenter; text: "全文搜索"; font.pixelSize: 16; font.bold: true; color: AppTheme.dark ? "white" : "#222222" }
                ToolButton {
                    anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                    contentItem: Item { AppIcon { anchors.centerIn: parent; name: "close"; width: 16; height: 16; color: AppTheme.dark ? "white" : "#222222" } }
                    onClicked: searchPopup.close()
                }
            }
            Loader {
                Layout.fillWidth: true
                Layout.fillHeight: true
                active: searchPopup.visible
                sourceComponent: ReaderSearchSheet {
                    model: vm.search
                    textColor: AppTheme.dark ? "white" : "#222222"
                    onResultChosen: cfi => { searchPopup.close(); vm.jumpTo(cfi) }
                }
            }
        }
    }
}
