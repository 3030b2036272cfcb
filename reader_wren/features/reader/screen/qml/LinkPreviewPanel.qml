import QtQuick
import QtQuick.Controls
import Wrenly.Ui

// A footnote or in-book link shown in place. The excerpt arrives as parsed
// blocks of plain text runs: the book's HTML never reaches a rich-text engine.
Item {
    id: panel
    objectName: "linkPreview"
    // {title, blank, truncated, blocks: [{tag, spans: [{text, bold, italic}]}]}. Not
    // "data": that name would hide the item's own children list.
    property var preview: ({})
    property color background: "white"
    property color foreground: "black"
    property bool dark: false
    signal closeRequested()
    signal jumpRequested()

    property real t: 0
    Component.onCompleted: enter.start()
    NumberAnimation { id: enter; target: panel; property: "t"; from: 0; to: 1; duration: 260; easing.type: Easing.OutCubic }
    readonly property color dim: Qt.alpha(foreground, dark ? 0.6 : 0.55)
    Text { id: defaultFont; visible: false }

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.32 * panel.t)
        MouseArea { anchors.fill: parent; onClicked: panel.closeRequested() }
    }
    Rectangle {
        id: sheet
        width: parent.width
        height: Math.min(parent.height * 0.72, body.implicitHeight + 160)
        y: parent.height - height + (1 - panel.t) * 48
        opacity: panel.t
        radius: 16
        color: panel.background
        MouseArea { anchors.fill: parent }

        Rectangle { anchors.horizontalCenter: parent.horizontalCenter; y: 8; width: 36; height: 4; radius: 2; color: Qt.alpha(panel.foreground, 0.2) }
        Item {
            id: header
            y: 18; width: parent.width; height: 36
            Text {
                anchors { left: parent.left; right: close.left; leftMargin: 20; verticalCenter: parent.verticalCenter }
                text: panel.preview.title || "引用内容"
                elide: Text.ElideRight
                color: panel.foreground; font.pixelSize: 16; font.bold: true
            }
            ToolButton {
                id: close
                anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
                ToolTip.text: "关闭"; ToolTip.visible: hovered
                contentItem: Item { AppIcon { anchors.centerIn: parent; name: "close"; color: panel.foreground; width: 18; height: 18 } }
                onClicked: panel.closeRequested()
            }
        }
        Rectangle { id: topRule; anchors.top: header.bottom; anchors.topMargin: 6; width: parent.width; height: 1; color: Qt.alpha(panel.foreground, 0.08) }
        Flickable {
            id: scroller
            anchors { top: topRule.bottom; bottom: bottomRule.top; left: parent.left; right: parent.right; margins: 20 }
            contentHeight: body.implicitHeight
            clip: true
            Column {
                id: body
                width: scroller.width
                spacing: 0
                Repeater {
                    model: panel.preview.blank ? [] : (panel.preview.blocks || [])
                    delegate: Text {
                        required property var modelData
                        required property int index
                        readonly property string tag: modelData.tag
                        width: body.width
                        topPadding: tag === "h3" && index > 0 ? 14 : 0
                        bottomPadding: tag === "h3" || tag === "li" ? 6 : 10
                        leftPadding: tag === "li" ? 6 : (tag === "blockquote" ? 12 : 0)
                        wrapMode: Text.Wrap
                        textFormat: Text.StyledText
                        // Every run is escaped here; only the bold and italic marks are added.
                        text: (tag === "li" ? "·  " : "") + modelData.spans.map(s => {
                            let t = s.text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/\n/g, "<br>")
                            if (s.bold) t = "<b>" + t + "</b>"
                            if (s.italic) t = "<i>" + t + "</i>"
                            return t
                        }).join("")
                        color: tag === "blockquote" ? Qt.alpha(panel.foreground, 0.85) : panel.foreground
                        font.pixelSize: tag === "h3" ? 17 : (tag === "pre" ? 13 : 15)
                        font.bold: tag === "h3"
                        font.family: tag === "pre" ? "monospace" : defaultFont.font.family
                        lineHeight: tag === "h3" ? 1.5 : (tag === "pre" ? 1.6 : 1.85)
                        Rectangle { visible: parent.tag === "blockquote"; width: 3; height: parent.height - 10; color: Qt.alpha(panel.foreground, 0.3) }
                    }
                }
                Text {
                    visible: panel.preview.truncated === true && !panel.preview.blank
                    text: "内容较长，仅展示开头部分"
                    color: panel.dim; font.pixelSize: 12
                }
                Column {
                    visible: panel.preview.blank === true
                    width: body.width
                    topPadding: 28; bottomPadding: 28
                    spacing: 8
                    AppIcon { anchors.horizontalCenter: parent.horizontalCenter; name: "book_outlined"; width: 28; height: 28; color: panel.dim }
                    Text { anchors.horizontalCenter: parent.horizontalCenter; text: "无法预览此目标内容"; color: panel.dim; font.pixelSize: 14 }
                }
            }
        }
        Rectangle { id: bottomRule; anchors.bottom: jump.top; anchors.bottomMargin: 12; width: parent.width; height: 1; color: Qt.alpha(panel.foreground, 0.08) }
        Rectangle {
            id: jump
            objectName: "previewJump"
            anchors { bottom: parent.bottom; left: parent.left; right: parent.right; margins: 16 }
            height: 44; radius: 10
            color: "#BC513B"
            Text { anchors.centerIn: parent; text: "阅读此处"; color: "white"; font.pixelSize: 15; font.weight: Font.DemiBold }
            TapHandler { onTapped: panel.jumpRequested() }
        }
    }
}
