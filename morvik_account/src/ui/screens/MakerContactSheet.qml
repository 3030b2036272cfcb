import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvik.Ui

// A contact channel of the about page's follow card: the official account
// (its QR image and name) or the chat group (the id to add and the remark to
// give). The primary button closes the sheet with true; the caller copies.
BoomSheet {
    id: sheet
    // "officialAccount" or "chatGroup".
    property string kind
    property string intro
    property string value
    property string image
    property string remark
    property string hint
    readonly property bool group: kind === "chatGroup"

    title: group ? "微信交流群" : "关注公众号"
    closable: Boom.Prompted
    actions: [
        BoomAction { label: sheet.group ? "取消" : "关闭"; style: Boom.Secondary; onTriggered: sheet.close() },
        BoomAction {
            label: sheet.group ? "复制微信号" : "复制公众号名"
            style: Boom.Primary
            onTriggered: sheet.finish(true)
        }
    ]

    Text {
        Layout.fillWidth: true
        text: sheet.intro
        font.pixelSize: 14
        lineHeight: 1.5
        wrapMode: Text.Wrap
        color: UiPalette.secondaryText
    }

    Item {
        visible: !sheet.group
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 12
        implicitWidth: 220
        implicitHeight: 220
        Image {
            id: qr
            anchors.fill: parent
            source: sheet.image
            fillMode: Image.PreserveAspectFit
            asynchronous: true
        }
        BusyIndicator { anchors.centerIn: parent; running: qr.status === Image.Loading; visible: running }
        Text {
            anchors.centerIn: parent
            visible: qr.status === Image.Error || qr.status === Image.Null
            text: "▦"
            font.pixelSize: 64
            color: UiPalette.secondaryText
        }
    }

    Rectangle {
        Layout.fillWidth: true
        Layout.topMargin: 12
        radius: 12
        color: UiPalette.dark ? Qt.rgba(1, 1, 1, 0.06) : "#F4F5F7"
        implicitHeight: box.implicitHeight + 24
        ColumnLayout {
            id: box
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 12 }
            spacing: 6
            Text { visible: sheet.group; text: "微信号"; font.pixelSize: 12; color: UiPalette.secondaryText }
            TextEdit {
                objectName: "contactValue"
                Layout.fillWidth: true
                text: sheet.value !== "" ? sheet.value : "暂时无法获取"
                readOnly: true
                selectByMouse: true
                font.pixelSize: sheet.group ? 22 : 16
                font.family: sheet.group ? "monospace" : ""
                font.weight: Font.Bold
                color: UiPalette.onSurface
                horizontalAlignment: sheet.group ? TextEdit.AlignLeft : TextEdit.AlignHCenter
            }
            Rectangle {
                visible: sheet.group && sheet.remark !== ""
                radius: 999
                color: Qt.rgba(0.027, 0.757, 0.376, 0.14)
                implicitWidth: remarkText.implicitWidth + 20
                implicitHeight: remarkText.implicitHeight + 8
                Text { id: remarkText; anchors.centerIn: parent; text: "备注：" + sheet.remark; font.pixelSize: 12; color: "#07A355" }
            }
        }
    }

    Text {
        visible: sheet.hint !== ""
        Layout.fillWidth: true
        Layout.topMargin: 10
        text: sheet.hint
        font.pixelSize: 12
        wrapMode: Text.Wrap
        color: UiPalette.secondaryText
    }
}
