import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvik.Ui

// An announcement shown at start-up: picture, pill, title, benefits, the
// action button and an optional detail link. The button closes with
// "action", the close icon with "dismiss".
BoomSheet {
    id: sheet
    property var campaign: ({})

    closable: campaign.dismissible ? Boom.Dismissible : Boom.Forced

    Item {
        Layout.fillWidth: true
        implicitHeight: closeIcon.visible ? 8 : 0
        ToolButton {
            id: closeIcon
            objectName: "campaignCloseButton"
            visible: sheet.campaign.dismissible === true
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.topMargin: -16
            anchors.rightMargin: -10
            text: "×"
            font.pixelSize: 20
            Accessible.name: "关闭"
            onClicked: sheet.finish("dismiss")
        }
    }
    Image {
        id: picture
        property bool failed: false
        visible: sheet.campaign.image !== "" && !failed
        Layout.fillWidth: true
        Layout.preferredHeight: visible ? width / 2 : 0
        Layout.bottomMargin: visible ? 14 : 0
        source: visible ? sheet.campaign.image : ""
        fillMode: Image.PreserveAspectCrop
        onStatusChanged: if (status === Image.Error) Qt.callLater(function() { picture.failed = true })
    }
    Rectangle {
        visible: sheet.campaign.pillText !== ""
        Layout.bottomMargin: 8
        implicitWidth: pill.implicitWidth + 16
        implicitHeight: 22
        radius: 11
        color: Qt.rgba(UiPalette.primary.r, UiPalette.primary.g, UiPalette.primary.b, 0.12)
        Text { id: pill; textFormat: Text.PlainText; anchors.centerIn: parent; text: sheet.campaign.pillText; font.pixelSize: 11; font.weight: Font.Bold; color: UiPalette.primary }
    }
    Text {
        textFormat: Text.PlainText
        Layout.fillWidth: true
        text: sheet.campaign.title
        font.pixelSize: 20
        font.weight: Font.Bold
        wrapMode: Text.Wrap
        color: UiPalette.onSurface
    }
    Text {
        textFormat: Text.PlainText
        Layout.fillWidth: true
        Layout.topMargin: 6
        text: sheet.campaign.subtitle
        font.pixelSize: 14
        wrapMode: Text.Wrap
        color: UiPalette.secondaryText
    }
    Repeater {
        model: sheet.campaign.highlights
        RowLayout {
            required property var modelData
            Layout.fillWidth: true
            Layout.topMargin: 10
            spacing: 10
            Rectangle { Layout.alignment: Qt.AlignTop; Layout.topMargin: 7; width: 6; height: 6; radius: 3; color: UiPalette.primary }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text { textFormat: Text.PlainText; Layout.fillWidth: true; text: modelData.title; font.pixelSize: 14; font.weight: Font.Bold; wrapMode: Text.Wrap; color: UiPalette.onSurface }
                Text { textFormat: Text.PlainText; visible: modelData.desc !== ""; Layout.fillWidth: true; text: modelData.desc; font.pixelSize: 12; wrapMode: Text.Wrap; color: UiPalette.secondaryText }
            }
        }
    }
    ActionButton {
        objectName: "campaignActionButton"
        Layout.fillWidth: true
        Layout.topMargin: 20
        text: sheet.campaign.actionText
        onClicked: sheet.finish("action")
    }
    BoomButton {
        visible: sheet.campaign.detailUrl !== ""
        Layout.alignment: Qt.AlignHCenter
        look: BoomButton.Plain
        text: (sheet.campaign.detailText || "了解详情") + " >"
        onClicked: MorvikBrowser.open(sheet.campaign.detailUrl)
    }
}
