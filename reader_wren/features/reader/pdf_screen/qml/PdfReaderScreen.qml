import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Wrenly.Ui
import Wrenly.ReaderScreen
import Wrenly.PdfScreen

// The PDF reader over the whole window: the pages (paged or scrolling), the
// quiet page overlay, the selection capsule, the chrome, the note panel and
// the contents and search modals. Layout and bindings only; the view model
// holds the state. `closed` tells the host to drop the screen.
FocusScope {
    id: screen
    objectName: "PdfReaderScreen"
    required property string bookId
    // A page to open at instead of where the book was left (a notebook's passage); empty for none.
    property string initialCfi: ""
    signal closed()

    readonly property PdfReaderViewModel viewModel: vm
    readonly property color background: vm.skin.background || "white"
    readonly property color foreground: vm.skin.foreground || "#222222"
    readonly property bool dark: vm.skin.dark === true
    readonly property bool editingText: TextFocus.isEditingText(screen.Window.activeFocusItem)
    readonly property bool modalOpen: tocPopup.opened || searchPopup.opened

    focus: true

    PdfReaderViewModel {
        id: vm
        services: ScreenServices
        bookId: screen.bookId
        initialCfi: screen.initialCfi
        onCloseRequested: screen.closed()
    }

    component PageKey: Shortcut {
        required property bool forward
        context: Qt.WindowShortcut
        autoRepeat: true
        enabled: screen.visible && !screen.modalOpen && !screen.editingText
        onActivated: forward ? vm.nextPage() : vm.prevPage()
    }
    PageKey { forward: false; sequences: [StandardKey.MoveToPreviousChar, "PgUp", "Shift+Space"] }
    PageKey { forward: true; sequences: [StandardKey.MoveToNextChar, "PgDown", "Space"] }
    Shortcut {
        sequence: "Escape"
        context: Qt.WindowShortcut
        enabled: screen.visible && !screen.modalOpen
        onActivated: vm.backAction()
    }

    // Hiding or minimising the window pauses the reading session and saves the page.
    Connections {
        target: screen.Window.window
        function onVisibilityChanged(visibility) {
            if (visibility === Window.Minimized || visibility === Window.Hidden) vm.applicationHidden()
            else vm.applicationShown()
        }
    }

    Rectangle { anchors.fill: parent; color: vm.scrollMode && screen.dark ? "#101010" : screen.background }

    Loader {
        id: reading
        anchors.fill: parent
        active: vm.loadError === "" && vm.openError === "" && vm.pageCount > 0
        sourceComponent: vm.scrollMode ? scrollComponent : pagedComponent
    }
    Component { id: pagedComponent; PdfPagedView { vm: screen.viewModel } }
    Component { id: scrollComponent; PdfScrollView { vm: screen.viewModel } }

    BusyIndicator {
        objectName: "pdfOpening"
        anchors.centerIn: parent
        running: vm.loadError === "" && vm.openError === "" && vm.pageCount === 0
        visible: running
        opacity: 0.6
        palette.dark: screen.foreground
    }

    Column {
        objectName: "pdfError"
        visible: vm.loadError !== "" || vm.openError !== ""
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 16
        AppIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "file_open"; width: 48; height: 48; color: Qt.alpha(screen.foreground, 0.5) }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: vm.loadError !== "" ? vm.loadError : vm.openError
            color: screen.foreground
            font.pixelSize: 15
        }
        Button {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "返回书架"
            onClicked: vm.exitReader()
        }
    }

    PdfPageOverlay {
        anchors.fill: parent
        visible: vm.loadError === ""
        vm: screen.viewModel
        shown: !vm.controlsVisible && !vm.hasSelection && vm.pageCount > 0
    }

    PdfSelectionCapsule {
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 28 }
        visible: vm.hasSelection
        vm: screen.viewModel
        dark: screen.dark
    }

    PdfReaderChrome {
        anchors.fill: parent
        vm: screen.viewModel
        onContentsRequested: { vm.hideControls(); tocPopup.open() }
        onSearchRequested: { if (vm.pageCount > 0) { vm.hideControls(); searchPopup.open() } }
    }

    Loader {
        anchors.fill: parent
        active: vm.notePanel.id !== undefined
        sourceComponent: ReaderNotePanel {
            highlight: vm.notePanel
            background: screen.background
            foreground: screen.foreground
            dark: screen.dark
            closing: vm.notePanelClosing
            onWriteNote: vm.writeNoteFromPanel(highlight.id)
            onEditNote: noteId => vm.editNoteFromPanel(highlight.id, noteId)
            onDeleteNote: noteId => vm.deleteNoteFromPanel(highlight.id, noteId)
            onStyleChanged: (type, color) => vm.changeStyle(highlight.id, type, color)
            onCopyText: vm.copyHighlightText(highlight.id)
            onShareQuote: vm.shareHighlight(highlight.id)
            onDeleteHighlight: vm.deleteHighlight(highlight.id)
            onCloseRequested: vm.closeNotePanel()
        }
    }

    component Modal: Popup {
        id: modal
        property string title
        default property alias body: holder.data
        parent: Overlay.overlay
        // A popup takes no style from the screen under it: its fields follow the app's theme, as its card does.
        Material.theme: AppTheme.dark ? Material.Dark : Material.Light
        anchors.centerIn: parent
        modal: true
        focus: true
        padding: 16
        background: Rectangle { radius: 16; color: AppTheme.dark ? "#262626" : "white" }
        contentItem: ColumnLayout {
            spacing: 8
            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: 28
                Text { anchors.verticalCenter: parent.verticalCenter; text: modal.title; font.pixelSize: 16; font.bold: true; color: AppTheme.dark ? "white" : "#222222" }
                ToolButton {
                    anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                    contentItem: Item { AppIcon { anchors.centerIn: parent; name: "close"; width: 16; height: 16; color: AppTheme.dark ? "white" : "#222222" } }
                    onClicked: modal.close()
                }
            }
            Item { id: holder; Layout.fillWidth: true; Layout.fillHeight: true }
        }
    }

    Modal {
        id: tocPopup
        objectName: "pdfTocPopup"
        title: "目录与书签"
        width: Math.min(560, screen.width - 40)
        height: Math.min(640, screen.height - 40)
        Loader {
            anchors.fill: parent
            active: tocPopup.visible
            sourceComponent: ReaderTocSheet {
                color: "transparent"
                textColor: AppTheme.dark ? "white" : "#222222"
                toc: vm.toc
                bookmarks: vm.bookmarks
                highlights: vm.highlights
                canShare: true
                onTocTap: href => { tocPopup.close(); vm.jumpTo(href) }
                onBookmarkTap: cfi => { tocPopup.close(); vm.jumpTo(cfi) }
                onHighlightTap: cfi => { tocPopup.close(); vm.jumpTo(cfi) }
                onDeleteBookmark: id => vm.deleteBookmark(id)
                onDeleteHighlight: id => vm.deleteHighlight(id)
                onShareHighlight: id => { tocPopup.close(); vm.shareHighlight(id) }
            }
        }
    }

    Modal {
        id: searchPopup
        objectName: "pdfSearchPopup"
        title: "全文搜索"
        width: Math.min(560, screen.width - 40)
        height: Math.min(620, screen.height - 40)
        onClosed: vm.stopSearch()
        Loader {
            anchors.fill: parent
            active: searchPopup.visible
            sourceComponent: ReaderSearchSheet {
                model: vm.search
                textColor: AppTheme.dark ? "white" : "#222222"
                onResultChosen: cfi => { searchPopup.close(); vm.jumpTo(cfi) }
            }
        }
    }
}
