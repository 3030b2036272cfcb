import QtQuick
import QtQuick.Controls
import Wrenly.Ui

// Contents, bookmarks and highlights in three tabs, shared by both readers.
// It shows what it is given and reports choices; the host jumps and deletes.
Rectangle {
    id: sheet
    objectName: "tocSheet"
    // Rows of {label, href, depth, current}.
    property var toc: []
    // Rows of {id, cfi, title, detail}.
    property var bookmarks: []
    // Rows of {id, cfiRange, text, color, notes, detail}.
    property var highlights: []
    property bool canExport: false
    property bool canShare: false
    property color textColor: "black"
    property int currentTab: 0
    signal tocTap(string href)
    signal bookmarkTap(string cfi)
    signal deleteBookmark(string id)
    signal highlightTap(string cfiRange)
    signal deleteHighlight(string id)
    signal shareHighlight(string id)
    signal exportRequested()

    color: "white"
    readonly property color dim: Qt.alpha(textColor, 0.58)

    Row {
        id: tabs
        width: parent.width - (exportButton.visible ? 40 : 0)
        height: 44
        Repeater {
            model: ["目录 (" + sheet.toc.length + ")", "书签 (" + sheet.bookmarks.length + ")", "划线 (" + sheet.highlights.length + ")"]
            delegate: Item {
                required property string modelData
                required property int index
                objectName: "tocTab" + index
                width: tabs.width / 3; height: 44
                Text {
                    anchors.centerIn: parent
                    text: modelData
                    color: sheet.currentTab === index ? "#BC513B" : sheet.dim
                    font.pixelSize: 13; font.weight: sheet.currentTab === index ? Font.DemiBold : Font.Normal
                }
                Rectangle {
                    visible: sheet.currentTab === index
                    anchors { bottom: parent.bottom; horizontalCenter: parent.horizontalCenter }
                    width: 28; height: 2; color: "#BC513B"
                }
                TapHandler { onTapped: sheet.currentTab = index }
            }
        }
    }
    ToolButton {
        id: exportButton
        objectName: "tocExport"
        visible: sheet.canExport && sheet.highlights.length > 0
        anchors { right: parent.right; top: parent.top; topMargin: 6 }
        ToolTip.text: "导出划线笔记"; ToolTip.visible: hovered
        contentItem: Item { AppIcon { anchors.centerIn: parent; name: "download"; color: Qt.alpha(sheet.textColor, 0.7); width: 18; height: 18 } }
        onClicked: sheet.exportRequested()
    }
    Rectangle { id: rule; y: tabs.height; width: parent.width; height: 1; color: Qt.alpha(sheet.textColor, 0.08) }

    component EmptyText: Text {
        anchors.centerIn: parent
        horizontalAlignment: Text.AlignHCenter
        color: sheet.dim; font.pixelSize: 13; lineHeight: 1.4
    }

    Item {
        anchors { top: rule.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }

        ListView {
            id: tocList
            objectName: "tocList"
            visible: sheet.currentTab === 0
            anchors.fill: parent
            clip: true
            model: sheet.toc
            ScrollBar.vertical: ScrollBar {}
            delegate: Item {
                required property var modelData
                width: tocList.width
                height: Math.max(42, label.implicitHeight + 20)
                Text {
                    id: label
                    anchors { left: parent.left; right: mark.left; verticalCenter: parent.verticalCenter
                              leftMargin: 20 + 16 * modelData.depth; rightMargin: 8 }
                    text: modelData.label
                    wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight
                    color: modelData.current ? "#BC513B" : sheet.textColor
                    font.pixelSize: 14; font.weight: modelData.current ? Font.Bold : Font.Normal
                }
                AppIcon {
                    id: mark
                    anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
                    visible: modelData.current
                    name: "bookmark_filled"; width: 14; height: 14; color: "#BC513B"
                }
                Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Qt.alpha(sheet.textColor, 0.1) }
                TapHandler { onTapped: sheet.tocTap(modelData.href) }
            }
            EmptyText { visible: sheet.toc.length === 0; text: "暂无可用目录" }
        }

        ListView {
            id: bookmarkList
            visible: sheet.currentTab === 1
            anchors.fill: parent
            clip: true
            model: sheet.bookmarks
            delegate: Item {
                required property var modelData
                width: bookmarkList.width; height: 56
                AppIcon { x: 16; anchors.verticalCenter: parent.verticalCenter; name: "bookmark_filled"; color: "#42B883"; width: 18; height: 18 }
                Column {
                    x: 44; anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 44 - 48
                    Text { width: parent.width; text: modelData.title; elide: Text.ElideRight; color: sheet.textColor; font.pixelSize: 14 }
                    Text { text: modelData.detail; color: sheet.dim; font.pixelSize: 11 }
                }
                TapHandler { onTapped: sheet.bookmarkTap(modelData.cfi) }
                ToolButton {
                    anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
                    ToolTip.text: "删除书签"; ToolTip.visible: hovered
                    contentItem: Item { AppIcon { anchors.centerIn: parent; name: "delete"; color: Qt.alpha(sheet.textColor, 0.6); width: 16; height: 16 } }
                    onClicked: sheet.deleteBookmark(modelData.id)
                }
                Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Qt.alpha(sheet.textColor, 0.1) }
            }
            EmptyText { visible: sheet.bookmarks.length === 0; text: "还没有添加任何书签\n在阅读时点击顶栏书签按钮即可快速标记" }
        }

        ListView {
            id: highlightList
            objectName: "highlightList"
            visible: sheet.currentTab === 2
            anchors.fill: parent
            clip: true
            model: sheet.highlights
            ScrollBar.vertical: ScrollBar {}
            delegate: Item {
                required property var modelData
                width: highlightList.width
                height: entry.height + 20
                Rectangle { x: 16; y: 10; width: 4; height: 36; radius: 2; color: modelData.color }
                Column {
                    id: entry
                    objectName: "highlightEntry"
                    x: 30; y: 10
                    // The text stops short of the actions at the right.
                    width: parent.width - 30 - actions.width - 12
                    spacing: 4
                    Text { width: parent.width; text: modelData.text; wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight; color: sheet.textColor; font.pixelSize: 14; font.weight: Font.Medium }
                    Repeater {
                        model: modelData.notes
                        delegate: Rectangle {
                            required property var modelData
                            width: entry.width; height: noteText.height + 8; radius: 6
                            color: Qt.alpha(sheet.textColor, 0.05)
                            AppIcon { x: 6; y: 6; width: 12; height: 12; name: "chat_outlined"; color: sheet.dim }
                            Text { id: noteText; x: 22; y: 4; width: parent.width - 28; text: modelData.content; wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight; color: sheet.dim; font.pixelSize: 12 }
                        }
                    }
                    // A long chapter title gives way; the position and date at the end stay.
                    Text { width: parent.width; text: modelData.detail; elide: Text.ElideMiddle; color: sheet.dim; font.pixelSize: 11 }
                }
                TapHandler { onTapped: sheet.highlightTap(modelData.cfiRange) }
                Row {
                    id: actions
                    anchors { right: parent.right; rightMargin: 8; top: parent.top; topMargin: 6 }
                    ToolButton {
                        implicitWidth: 32; implicitHeight: 32
                        visible: sheet.canShare
                        ToolTip.text: "生成分享卡片"; ToolTip.visible: hovered
                        contentItem: Item { AppIcon { anchors.centerIn: parent; name: "format_quote"; color: Qt.alpha(sheet.textColor, 0.6); width: 16; height: 16 } }
                        onClicked: sheet.shareHighlight(modelData.id)
                    }
                    ToolButton {
                        implicitWidth: 32; implicitHeight: 32
                        objectName: "deleteHighlight"
                        ToolTip.text: "删除划线"; ToolTip.visible: hovered
                        contentItem: Item { AppIcon { anchors.centerIn: parent; name: "delete"; color: Qt.alpha(sheet.textColor, 0.6); width: 16; height: 16 } }
                        onClicked: sheet.deleteHighlight(modelData.id)
                    }
                }
                Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Qt.alpha(sheet.textColor, 0.1) }
            }
            EmptyText { visible: sheet.highlights.length === 0; text: "暂无划线与高亮\n在正文长按文本即可划线记录" }
        }
    }
}
