import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvik.Ui
import Wrenly.Ui
import Wrenly.Library

// "书籍详情": one book's cover, progress, reading statistics, notes and file
// facts, with reading, the notebook, the Markdown export, editing, copying
// the path and deleting. Closes with true after the book was deleted.
Page {
    id: page
    property var request
    property var book: ({})
    readonly property BookDetailViewModel viewModel: detail
    readonly property color cardColor: AppTheme.dark ? "#1C1C1E" : "white"
    readonly property color lineColor: AppTheme.dark ? Qt.rgba(1, 1, 1, 0.08) : Qt.rgba(0, 0, 0, 0.06)

    function close(deleted) {
        if (deleted && page.request)
            page.request.accept(true)
        if (StackView.view)
            StackView.view.pop()
    }

    background: Rectangle { color: AppTheme.dark ? "black" : "#F7F7F8" }
    focus: true
    Keys.onEscapePressed: page.close(false)

    BookDetailViewModel {
        id: detail
        services: ScreenServices
        library: LibraryServices
        book: page.book
        onCloseRequested: deleted => page.close(deleted)
    }
    Component.onCompleted: detail.start()

    header: LibraryAppBar {
        title: "书籍详情"
        onBackRequested: page.close(false)
        ToolButton {
            objectName: "detailEditButton"
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            ToolTip.visible: hovered
            ToolTip.text: "编辑信息"
            Accessible.name: "编辑信息"
            contentItem: Item {
                AppIcon { anchors.centerIn: parent; name: "edit"; size: 22; color: AppTheme.onSurface }
            }
            onClicked: detail.editMetadata()
        }
    }

    component SectionCard: Rectangle {
        default property alias content: inner.data
        Layout.fillWidth: true
        implicitHeight: inner.implicitHeight + 8
        radius: 14
        color: page.cardColor
        border.width: 1
        border.color: page.lineColor
        ColumnLayout {
            id: inner
            anchors { left: parent.left; right: parent.right; top: parent.top; topMargin: 4 }
            spacing: 0
        }
    }
    component Divider: Rectangle {
        Layout.fillWidth: true
        Layout.leftMargin: 16
        implicitHeight: 1
        color: page.lineColor
    }
    component InfoRow: RowLayout {
        property string label
        property string value
        Layout.fillWidth: true
        Layout.preferredHeight: 48
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        spacing: 12
        Text { text: parent.label; font.pixelSize: 14; color: AppTheme.onSurfaceVariant }
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignRight
            text: parent.value
            font.pixelSize: 14
            color: AppTheme.onSurface
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    component ActionRow: ItemDelegate {
        property string label
        property string iconName
        property string value
        property bool chevron: true
        Layout.fillWidth: true
        implicitHeight: 52
        hoverEnabled: enabled
        contentItem: RowLayout {
            spacing: 12
            AppIcon { Layout.leftMargin: 4; name: parent.parent.iconName; size: 20; color: AppTheme.primary }
            Text { Layout.fillWidth: true; text: parent.parent.label; font.pixelSize: 15; color: AppTheme.onSurface }
            Text { text: parent.parent.value; font.pixelSize: 13; color: AppTheme.onSurfaceVariant }
            AppIcon {
                visible: parent.parent.chevron
                name: "chevron_right"
                size: 20
                color: AppTheme.onSurfaceVariant
            }
        }
    }
    component Metric: ColumnLayout {
        property string value
        property string label
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        spacing: 4
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: parent.value
            font.pixelSize: 17
            font.weight: Font.DemiBold
            color: AppTheme.onSurface
        }
        Text { Layout.alignment: Qt.AlignHCenter; text: parent.label; font.pixelSize: 12; color: AppTheme.onSurfaceVariant }
    }

    ScrollView {
        id: scroller
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: Math.min(scroller.availableWidth - 40, 720)
            x: (scroller.availableWidth - width) / 2
            spacing: 16

            Item { implicitHeight: 4 }
            RowLayout {
                Layout.fillWidth: true
                spacing: 18
                BookCoverWidget {
                    Layout.preferredWidth: 88
                    Layout.preferredHeight: 124
                    width: 88
                    height: 124
                    book: detail.book
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    spacing: 6
                    Text {
                        objectName: "detailTitle"
                        Layout.fillWidth: true
                        text: detail.title
                        font.pixelSize: 20
                        font.bold: true
                        color: AppTheme.onSurface
                        wrapMode: Text.Wrap
                        maximumLineCount: 3
                        elide: Text.ElideRight
                    }
                    Text {
                        Layout.fillWidth: true
                        text: detail.authorText
                        font.pixelSize: 14
                        color: AppTheme.onSurfaceVariant
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    RowLayout {
                        spacing: 8
                        Rectangle {
                            radius: 4
                            color: AppTheme.primaryContainer
                            implicitWidth: formatChip.implicitWidth + 10
                            implicitHeight: formatChip.implicitHeight + 4
                            Text {
                                id: formatChip
                                anchors.centerIn: parent
                                text: detail.formatName
                                font.pixelSize: 11
                                font.weight: Font.DemiBold
                                color: AppTheme.onPrimaryContainer
                            }
                        }
                        Text {
                            objectName: "detailStatus"
                            text: detail.progressStatus
                            font.pixelSize: 13
                            font.weight: detail.started ? Font.Medium : Font.Normal
                            color: detail.started ? AppTheme.primary : AppTheme.onSurfaceVariant
                        }
                    }
                    ProgressBar {
                        Layout.fillWidth: true
                        Layout.topMargin: 4
                        value: detail.progressValue
                    }
                }
            }

            BoomButton {
                objectName: "detailReadButton"
                Layout.fillWidth: true
                text: detail.started ? "继续阅读" : "开始阅读"
                onClicked: detail.openReader()
            }

            SectionCard {
                RowLayout {
                    visible: detail.hasStats
                    Layout.fillWidth: true
                    Layout.preferredHeight: 76
                    spacing: 0
                    Metric { value: detail.totalTimeText; label: "累计阅读" }
                    Rectangle { implicitWidth: 1; Layout.preferredHeight: 32; color: page.lineColor }
                    Metric { value: detail.sessionsText; label: "阅读次数" }
                    Rectangle { implicitWidth: 1; Layout.preferredHeight: 32; color: page.lineColor }
                    Metric { value: detail.firstReadText; label: "始读日期" }
                }
                RowLayout {
                    visible: !detail.hasStats
                    Layout.fillWidth: true
                    Layout.preferredHeight: 64
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    spacing: 10
                    AppIcon { name: "book_outlined"; size: 20; color: AppTheme.onSurfaceVariant }
                    Text {
                        Layout.fillWidth: true
                        text: "翻开第一页后，这里会记录你的阅读足迹"
                        font.pixelSize: 14
                        color: AppTheme.onSurfaceVariant
                        wrapMode: Text.Wrap
                    }
                }
            }

            SectionCard {
                ActionRow {
                    label: "划线与想法"
                    iconName: "notes"
                    value: detail.notesValue
                    onClicked: detail.openNotebook()
                }
                Divider { visible: detail.bookmarksText !== "" }
                ActionRow {
                    visible: detail.bookmarksText !== ""
                    enabled: false
                    label: "书签"
                    iconName: "book_outlined"
                    value: detail.bookmarksText
                    chevron: false
                }
                Divider { visible: detail.exportable }
                ActionRow {
                    visible: detail.exportable
                    label: "导出本书笔记"
                    iconName: "file_open"
                    value: "Markdown"
                    onClicked: detail.exportNotes()
                }
            }

            SectionCard {
                InfoRow { label: "格式与大小"; value: detail.formatAndSize }
                Divider {}
                InfoRow { label: "加入书架"; value: detail.addedText }
                Divider {}
                InfoRow { label: "最近阅读"; value: detail.lastReadText }
                Divider {}
                InfoRow { objectName: "detailStorage"; label: "存储状态"; value: detail.storageText }
                Divider {}
                ItemDelegate {
                    Layout.fillWidth: true
                    implicitHeight: pathRow.implicitHeight + 24
                    onClicked: detail.copyPath()
                    contentItem: RowLayout {
                        id: pathRow
                        spacing: 12
                        Text { Layout.alignment: Qt.AlignTop; text: "本地路径"; font.pixelSize: 14; color: AppTheme.onSurfaceVariant }
                        Text {
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignRight
                            text: detail.filePath
                            font.pixelSize: 12
                            color: AppTheme.onSurface
                            wrapMode: Text.WrapAnywhere
                            maximumLineCount: 3
                            elide: Text.ElideLeft
                        }
                        ToolButton {
                            Layout.preferredWidth: 32
                            Layout.preferredHeight: 32
                            padding: 0
                            ToolTip.visible: hovered
                            ToolTip.text: "复制路径"
                            Accessible.name: "复制路径"
                            contentItem: Item {
                                AppIcon { anchors.centerIn: parent; name: "file_open"; size: 18; color: AppTheme.onSurfaceVariant }
                            }
                            onClicked: detail.copyPath()
                        }
                    }
                }
            }

            Button {
                objectName: "detailDeleteButton"
                Layout.alignment: Qt.AlignHCenter
                flat: true
                contentItem: RowLayout {
                    spacing: 6
                    AppIcon { name: "delete"; size: 18; color: AppTheme.error }
                    Text { text: "删除书籍"; font.pixelSize: 15; color: AppTheme.error }
                }
                onClicked: detail.confirmDelete()
            }
            Item { implicitHeight: 24 }
        }
    }
}
