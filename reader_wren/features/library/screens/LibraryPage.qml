import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvik.Ui
import Wrenly.Ui
import Wrenly.Library
import Wrenly.Notebook

// The bookshelf: every book as a grid of covers or a list. A click opens the
// book; a right click, a long press, the Menu key or Shift+F10 opens its
// actions. While a book is reopened at start-up the page stays blank.
Rectangle {
    id: page
    property var initialBook: null
    property bool showImportButton: true
    property bool showSyncBadge: true
    readonly property LibraryViewModel viewModel: shelf

    function reloadBooks() { shelf.reloadBooks() }
    function openImportSheet() { shelf.openImportSheet() }

    color: AppTheme.dark ? "black" : "#F7F7F8"

    LibraryViewModel {
        id: shelf
        services: ScreenServices
        library: LibraryServices
        near: page
        initialBook: page.initialBook
    }
    Component.onCompleted: shelf.start()

    LibraryAppBar {
        id: bar
        visible: !shelf.startupCoverVisible
        anchors { left: parent.left; right: parent.right; top: parent.top }
        title: "Wrenly"
        boldTitle: true
        showBack: false

        RowLayout {
            objectName: "libraryImporting"
            visible: shelf.importing
            spacing: 6
            BusyIndicator { running: parent.visible; implicitWidth: 18; implicitHeight: 18; padding: 0 }
            Text {
                text: shelf.importProgress !== "" ? "正在导入 " + shelf.importProgress + "…" : "正在导入…"
                font.pixelSize: 13
                color: AppTheme.onSurfaceVariant
            }
        }
        SyncStatusBadge { visible: page.showSyncBadge && kind !== SyncIndicator.Hidden }
        ToolButton {
            objectName: "libraryImportButton"
            visible: page.showImportButton
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            ToolTip.visible: hovered
            ToolTip.text: "导入书籍"
            Accessible.name: "导入书籍"
            contentItem: Item {
                AppIcon { anchors.centerIn: parent; name: "add"; size: 24; color: AppTheme.onSurface }
            }
            onClicked: shelf.openImportSheet()
        }
    }

    Item {
        id: body
        visible: !shelf.startupCoverVisible
        anchors { left: parent.left; right: parent.right; top: bar.bottom; bottom: parent.bottom }

        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            anchors.topMargin: 24
            visible: !shelf.loaded
            running: visible
            width: 28
            height: 28
        }

        ColumnLayout {
            objectName: "emptyLibrary"
            visible: shelf.loaded && shelf.bookCount === 0
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 420)
            spacing: 12
            AppIcon {
                Layout.alignment: Qt.AlignHCenter
                name: "book_outlined"
                size: 64
                color: AppTheme.onSurfaceVariant
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: shelf.unreadableCopy !== "" ? "书架数据无法读取" : "还没有书"
                font.pixelSize: 20
                font.weight: Font.DemiBold
                color: AppTheme.onSurface
            }
            Text {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: shelf.unreadableCopy !== ""
                      ? "原来的书架记录已原样保留为 " + shelf.unreadableCopy + "，没有被覆盖。你可以先导入书籍继续阅读。"
                      : "导入一本 EPUB，开始安静阅读。"
                font.pixelSize: 14
                lineHeight: 1.3
                color: AppTheme.onSurfaceVariant
            }
            BoomButton {
                objectName: "emptyImportButton"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 8
                text: "导入 EPUB"
                onClicked: shelf.openImportSheet()
            }
        }

        Component { id: trailBanner; ReadingTrailBanner { shelf: page.viewModel; width: page.viewModel.gridView ? grid.width - 16 : list.width } }

        GridView {
            id: grid
            objectName: "shelfGrid"
            // Cells at most 170 px wide with 16 px between them; each cell keeps
            // its gap on its right, so the last one ends at the page's margin.
            readonly property int columns: Math.max(1, Math.ceil(width / (170 + 16)))
            visible: shelf.loaded && shelf.bookCount > 0 && shelf.gridView
            anchors.fill: parent
            anchors.leftMargin: 24
            anchors.rightMargin: 8
            topMargin: 8
            bottomMargin: 24
            clip: true
            focus: visible
            keyNavigationEnabled: true
            boundsBehavior: Flickable.DragOverBounds
            cellWidth: width / columns
            cellHeight: (cellWidth - 16) * 1.414 + 64 + 20
            model: shelf.gridView ? shelf.books : null
            header: shelf.gridView ? trailBanner : null
            onDragEnded: if (verticalOvershoot < -pullIndicator.threshold) shelf.syncOnPull()
            ScrollBar.vertical: ScrollBar {}
            KeepsScrollOnReload { view: grid }
            delegate: FocusScope {
                required property var book
                required property int index
                width: grid.cellWidth
                height: grid.cellHeight
                BookGridCell {
                    objectName: "shelfBook_" + index
                    anchors { fill: parent; rightMargin: 16; bottomMargin: 20 }
                    book: parent.book
                    focus: true
                    downloading: shelf.downloading.indexOf(book.id) >= 0
                    onClicked: shelf.openBook(book.id)
                    onActionsRequested: shelf.showActions(book.id)
                }
            }
        }

        // The pull-down: with a cloud drive set up, pulling the shelf past the
        // threshold starts a sync; the spinner stays until the sync ends.
        Rectangle {
            id: pullIndicator
            objectName: "pullIndicator"
            readonly property real threshold: 72
            readonly property Flickable view: shelf.gridView ? grid : list
            readonly property bool syncing: ScreenServices.sync ? ScreenServices.sync.active : false
            readonly property real pulled: Math.max(0, -view.verticalOvershoot)
            z: 2
            visible: shelf.refreshing || (syncing && pulled > 4)
            anchors.horizontalCenter: parent.horizontalCenter
            y: shelf.refreshing ? 16 : Math.min(pulled, threshold) / 2 - 8
            width: 36
            height: 36
            radius: 18
            color: AppTheme.dark ? "#2C2C2E" : "white"
            border.color: AppTheme.dark ? Qt.rgba(1, 1, 1, 0.1) : Qt.rgba(0, 0, 0, 0.08)

            BusyIndicator {
                anchors.centerIn: parent
                visible: shelf.refreshing
                running: visible
                width: 26
                height: 26
                padding: 0
            }
            AppIcon {
                anchors.centerIn: parent
                visible: !shelf.refreshing
                name: "refresh"
                size: 22
                rotation: pullIndicator.pulled / pullIndicator.threshold * 270
                opacity: Math.min(1, pullIndicator.pulled / pullIndicator.threshold)
                color: pullIndicator.pulled >= pullIndicator.threshold ? AppTheme.primary : AppTheme.onSurfaceVariant
            }
        }

        ListView {
            id: list
            objectName: "shelfList"
            visible: shelf.loaded && shelf.bookCount > 0 && !shelf.gridView
            anchors.fill: parent
            clip: true
            focus: visible
            keyNavigationEnabled: true
            boundsBehavior: Flickable.DragOverBounds
            model: shelf.gridView ? null : shelf.books
            header: shelf.gridView ? null : trailBanner
            onDragEnded: if (verticalOvershoot < -pullIndicator.threshold) shelf.syncOnPull()
            ScrollBar.vertical: ScrollBar {}
            KeepsScrollOnReload { view: list }
            delegate: FocusScope {
                required property var book
                required property int index
                width: list.width
                height: listRow.height + 1
                BookListRow {
                    id: listRow
                    objectName: "shelfBook_" + index
                    width: parent.width
                    book: parent.book
                    focus: true
                    downloading: shelf.downloading.indexOf(book.id) >= 0
                    onClicked: shelf.openBook(book.id)
                    onActionsRequested: shelf.showActions(book.id)
                }
                Rectangle {
                    anchors.top: listRow.bottom
                    width: parent.width
                    height: 1
                    color: AppTheme.dark ? Qt.rgba(1, 1, 1, 0.06) : Qt.rgba(0, 0, 0, 0.06)
                }
            }
        }
    }
}
