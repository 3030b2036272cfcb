import QtQuick
import QtQuick.Controls
import Wrenly.Ui

// Every highlight and note of the book, in reading order, beside the page.
Rectangle {
    id: drawer
    objectName: "notesDrawer"
    property var highlights: []
    property color textColor: "black"
    signal openRequested(string id)
    signal locateRequested(string cfiRange)
    signal closeRequested()

    readonly property var ordered: highlights.slice().sort((a, b) => a.percentage - b.percentage)
    Rectangle { width: 1; height: parent.height; color: Qt.alpha(drawer.textColor, 0.1) }

    Item {
        id: header
        width: parent.width; height: 40
        Text {
            anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
            text: "本书笔记 (" + drawer.highlights.length + ")"
            color: drawer.textColor; font.pixelSize: 14; font.bold: true
        }
        ToolButton {
            anchors { right: parent.right; rightMargin: 6; verticalCenter: parent.verticalCenter }
            ToolTip.text: "关闭面板"; ToolTip.visible: hovered
            contentItem: Item { AppIcon { anchors.centerIn: parent; name: "close"; color: drawer.textColor; width: 16; height: 16 } }
            onClicked: drawer.closeRequested()
        }
    }
    Text {
        visible: drawer.highlights.length === 0
        anchors.centerIn: parent
        width: parent.width - 40
        horizontalAlignment: Text.AlignHCenter; wrapMode: Text.Wrap
        text: "鼠标拖选正文即可划线、写想法或查 AI 释义"
        color: Qt.alpha(drawer.textColor, 0.55); font.pixelSize: 13
    }
    ListView {
        id: list
        anchors { top: header.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }
        clip: true
        model: drawer.ordered
        ScrollBar.vertical: ScrollBar {}
        delegate: Item {
            required property var modelData
            objectName: "notesDrawerEntry"
            width: list.width
            height: column.height + 20
            Rectangle { x: 12; y: 10; width: 3; height: column.height; color: modelData.color }
            Column {
                id: column
                x: 24; y: 10
                width: parent.width - 36
                spacing: 4
                Text { width: parent.width; text: modelData.text; wrapMode: Text.Wrap; maximumLineCount: 3; elide: Text.ElideRight; color: drawer.textColor; font.pixelSize: 13 }
                Repeater {
                    model: modelData.notes
                    delegate: Item {
                        required property var modelData
                        width: column.width
                        height: noteLine.height
                        AppIcon { y: 2; width: 12; height: 12; name: "chat_outlined"; color: Qt.alpha(drawer.textColor, 0.65) }
                        Text {
                            id: noteLine
                            x: 16; width: parent.width - 16
                            text: modelData.content
                            wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight
                            color: Qt.alpha(drawer.textColor, 0.65); font.pixelSize: 12
                        }
                    }
                }
                Row {
                    spacing: 12
                    Text { text: modelData.detail; color: Qt.alpha(drawer.textColor, 0.45); font.pixelSize: 11 }
                    Text {
                        objectName: "notesDrawerLocate"
                        text: "定位"; color: "#BC513B"; font.pixelSize: 11
                        // Takes the click, so the entry's own tap (the note panel) does not fire as well.
                        MouseArea {
                            anchors { fill: parent; margins: -6 }
                            cursorShape: Qt.PointingHandCursor
                            onClicked: drawer.locateRequested(modelData.cfiRange)
                        }
                    }
                }
            }
            TapHandler { onTapped: drawer.openRequested(modelData.id) }
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Qt.alpha(drawer.textColor, 0.08) }
        }
    }
}
