import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvik.Ui
import Wrenly.Ui
import Wrenly.Library
import Wrenly.Notebook

// "我的笔记与划线": the timeline of every reading spark by day and the
// notebook of each book, with the Markdown copy of all books. The shells keep
// one alive and call refresh() each time it is shown; pushed as a page it
// gets a back button.
Page {
    id: page
    property var request
    property int initialTab: 0
    // False where the host calls refresh() as soon as the page is made.
    property bool refreshOnStart: true
    readonly property bool pushed: request !== undefined && request !== null
    readonly property NotebookViewModel viewModel: notebook

    function refresh() { notebook.refresh() }
    function close() {
        if (StackView.view)
            StackView.view.pop()
    }

    background: Rectangle { color: AppTheme.dark ? "black" : "#F7F7F8" }
    Keys.onEscapePressed: if (page.pushed) page.close()

    component FilterChip: AbstractButton {
        id: chip
        property bool selected
        implicitHeight: 32
        implicitWidth: chipText.implicitWidth + 28
        background: Rectangle {
            radius: 16
            color: chip.selected ? AppTheme.primary : "transparent"
            border.width: chip.selected ? 0 : 1
            border.color: AppTheme.outlineVariant
            Behavior on color { ColorAnimation { duration: 150 } }
        }
        contentItem: Text {
            id: chipText
            text: chip.text
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: 13
            font.weight: chip.selected ? Font.Bold : Font.Normal
            color: chip.selected ? AppTheme.onPrimary : AppTheme.onSurface
        }
    }

    NotebookViewModel {
        id: notebook
        services: ScreenServices
        library: LibraryServices
    }
    Component.onCompleted: {
        notebook.selectedTab = page.initialTab
        if (page.refreshOnStart)
            notebook.refresh()
    }

    header: Rectangle {
        implicitHeight: 56
        color: AppTheme.dark ? "black" : "#F7F7F8"
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: page.pushed ? 4 : 20
            anchors.rightMargin: 8
            spacing: 4
            ToolButton {
                visible: page.pushed
                Layout.preferredWidth: 44
                Layout.preferredHeight: 44
                Accessible.name: "返回"
                contentItem: Item { AppIcon { anchors.centerIn: parent; name: "chevron_left"; size: 24; color: AppTheme.onSurface } }
                onClicked: page.close()
            }
            Text {
                Layout.fillWidth: true
                text: "我的笔记与划线"
                elide: Text.ElideRight
                font.pixelSize: 20
                font.weight: Font.Bold
                color: AppTheme.onSurface
            }
            ToolButton {
                objectName: "exportAllButton"
                visible: notebook.hasHighlights
                Layout.preferredWidth: 40
                Layout.preferredHeight: 40
                ToolTip.visible: hovered
                ToolTip.text: "导出全部书籍笔记"
                Accessible.name: "导出全部书籍笔记"
                contentItem: Item { AppIcon { anchors.centerIn: parent; name: "share"; size: 21; color: AppTheme.onSurface } }
                onClicked: notebook.exportAll()
            }
        }
    }

    BusyIndicator {
        anchors.centerIn: parent
        visible: notebook.status === NotebookViewModel.Loading
        running: visible
    }
    Text {
        objectName: "notebookFailure"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 480)
        visible: notebook.status === NotebookViewModel.Failed
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: notebook.errorText
        font.pixelSize: 14
        color: AppTheme.onSurfaceVariant
    }
    ColumnLayout {
        objectName: "notebookNothing"
        anchors.centerIn: parent
        visible: notebook.status === NotebookViewModel.Ready && !notebook.hasHighlights
        spacing: 10
        AppIcon { Layout.alignment: Qt.AlignHCenter; name: "bookmark_outlined"; size: 56; color: AppTheme.onSurfaceVariant; opacity: 0.6 }
        Text { Layout.alignment: Qt.AlignHCenter; text: "暂无划线与笔记"; font.pixelSize: 17; color: AppTheme.onSurface }
        Text { Layout.alignment: Qt.AlignHCenter; text: "在阅读中长按文字即可划线或记录想法"; font.pixelSize: 13; color: AppTheme.onSurfaceVariant }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        spacing: 12
        visible: notebook.status === NotebookViewModel.Ready && notebook.hasHighlights

        // The two tabs on a pill-shaped track.
        Rectangle {
            Layout.fillWidth: true
            Layout.maximumWidth: 420
            Layout.alignment: Qt.AlignHCenter
            implicitHeight: 40
            radius: 20
            color: AppTheme.dark ? Qt.rgba(1, 1, 1, 0.08) : Qt.rgba(0, 0, 0, 0.05)
            Rectangle {
                width: parent.width / 2 - 4
                height: parent.height - 6
                y: 3
                x: notebook.selectedTab === 0 ? 3 : parent.width / 2 + 1
                radius: height / 2
                color: AppTheme.dark ? "#2C2C2E" : "white"
                Behavior on x { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }
            }
            Row {
                anchors.fill: parent
                Repeater {
                    model: [{ label: "动态流", icon: "trending_outlined" }, { label: "按书籍", icon: "book_outlined" }]
                    delegate: AbstractButton {
                        required property var modelData
                        required property int index
                        objectName: "notebookTab_" + index
                        width: parent.width / 2
                        height: parent.height
                        Accessible.name: modelData.label
                        onClicked: if (notebook.selectedTab !== index) notebook.selectedTab = index
                        contentItem: Item {
                            Row {
                                anchors.centerIn: parent
                                spacing: 6
                                AppIcon { anchors.verticalCenter: parent.verticalCenter; name: modelData.icon; size: 16; color: AppTheme.onSurface }
                                Text {
                                    text: modelData.label
                                    font.pixelSize: 14
                                    font.weight: notebook.selectedTab === index ? Font.Bold : Font.Normal
                                    color: AppTheme.onSurface
                                }
                            }
                        }
                        background: Item {}
                    }
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ColumnLayout {
                objectName: "timelineEmpty"
                anchors.centerIn: parent
                visible: notebook.selectedTab === 0 && notebook.timelineRows.length === 0
                spacing: 10
                AppIcon { Layout.alignment: Qt.AlignHCenter; name: "chat_outlined"; size: 48; color: AppTheme.onSurfaceVariant; opacity: 0.6 }
                Text { Layout.alignment: Qt.AlignHCenter; text: notebook.timelineEmptyText; font.pixelSize: 15; color: AppTheme.onSurfaceVariant }
            }

            ListView {
                id: timeline
                objectName: "notebookTimeline"
                anchors.fill: parent
                visible: notebook.selectedTab === 0 && notebook.timelineRows.length > 0
                clip: true
                spacing: 10
                bottomMargin: 24
                model: notebook.timelineRows
                ScrollBar.vertical: ScrollBar {}
                KeepsScrollOnReload { view: timeline }
                header: Row {
                    spacing: 8
                    bottomPadding: 6
                    FilterChip { objectName: "allChip"; text: notebook.allChip; selected: !notebook.onlyWithNotes; onClicked: notebook.onlyWithNotes = false }
                    FilterChip { objectName: "notesChip"; text: notebook.notesChip; selected: notebook.onlyWithNotes; onClicked: notebook.onlyWithNotes = true }
                }
                delegate: Item {
                    id: row
                    required property var modelData
                    width: timeline.width
                    height: modelData.kind === "day" ? dayRow.implicitHeight + 6 : sparkCard.implicitHeight
                    RowLayout {
                        id: dayRow
                        visible: row.modelData.kind === "day"
                        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                        spacing: 8
                        Text { text: row.modelData.heading || ""; font.pixelSize: 14; font.weight: Font.Bold; color: AppTheme.onSurface }
                        Text { text: row.modelData.count || ""; font.pixelSize: 12; color: AppTheme.onSurfaceVariant }
                        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: AppTheme.outlineVariant }
                    }
                    TimelineSparkCard {
                        id: sparkCard
                        visible: row.modelData.kind === "spark"
                        width: parent.width
                        spark: row.modelData.kind === "spark" ? row.modelData : ({})
                        onOpenRequested: notebook.openSpark(row.modelData.row)
                        onShareRequested: notebook.shareSpark(row.modelData.row)
                        onAddNoteRequested: notebook.addNoteToSpark(row.modelData.row)
                        onEditNoteRequested: notebook.editSparkNote(row.modelData.row)
                        onDeleteNoteRequested: notebook.deleteSparkNote(row.modelData.row)
                    }
                }
            }

            ListView {
                id: byBook
                objectName: "notebookBooks"
                anchors.fill: parent
                visible: notebook.selectedTab !== 0
                clip: true
                spacing: 10
                bottomMargin: 24
                model: notebook.bookCards
                ScrollBar.vertical: ScrollBar {}
                KeepsScrollOnReload { view: byBook }
                header: Item {
                    width: byBook.width
                    height: 86
                    Rectangle {
                        anchors { left: parent.left; right: parent.right; top: parent.top }
                        height: 74
                        radius: 12
                        color: AppTheme.dark ? "#1C1C1E" : "white"
                        border.width: 1
                        border.color: AppTheme.outlineVariant
                        Row {
                            anchors.fill: parent
                            Repeater {
                                model: notebook.totals
                                delegate: Item {
                                    required property var modelData
                                    required property int index
                                    width: parent.width / 3
                                    height: parent.height
                                    Rectangle {
                                        visible: index > 0
                                        width: 1
                                        height: parent.height - 28
                                        anchors.verticalCenter: parent.verticalCenter
                                        color: AppTheme.outlineVariant
                                    }
                                    Column {
                                        anchors.centerIn: parent
                                        spacing: 2
                                        Text { anchors.horizontalCenter: parent.horizontalCenter; text: modelData.value; font.pixelSize: 18; font.weight: Font.Bold; color: AppTheme.onSurface }
                                        Text { anchors.horizontalCenter: parent.horizontalCenter; text: modelData.label; font.pixelSize: 12; color: AppTheme.onSurfaceVariant }
                                    }
                                }
                            }
                        }
                    }
                }
                delegate: Rectangle {
                    id: bookCard
                    required property var modelData
                    required property int index
                    objectName: "notebookBook_" + index
                    width: byBook.width
                    height: 86
                    radius: 10
                    color: AppTheme.dark ? "#1C1C1E" : "white"
                    border.width: 1
                    border.color: AppTheme.dark ? Qt.rgba(1, 1, 1, 0.1) : Qt.rgba(0, 0, 0, 0.08)
                    TapHandler { onTapped: notebook.openBookNotebook(bookCard.modelData.id) }
                    RowLayout {
                        anchors.fill: parent
                        anchors.margins: 12
                        spacing: 12
                        BookCoverWidget {
                            Layout.preferredWidth: 44
                            Layout.preferredHeight: 62
                            book: bookCard.modelData
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 3
                            Text { Layout.fillWidth: true; text: bookCard.modelData.title; elide: Text.ElideRight; font.pixelSize: 15; font.weight: Font.Bold; color: AppTheme.onSurface }
                            Text { Layout.fillWidth: true; text: bookCard.modelData.detail; elide: Text.ElideRight; font.pixelSize: 12; color: AppTheme.onSurfaceVariant }
                            Text { Layout.fillWidth: true; text: bookCard.modelData.latest; elide: Text.ElideRight; font.pixelSize: 12; color: AppTheme.onSurfaceVariant }
                        }
                        AppIcon { name: "chevron_right"; size: 20; color: AppTheme.onSurfaceVariant }
                    }
                }
            }
        }
    }
}
