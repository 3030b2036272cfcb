import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvik.Ui

// The whole text of an announcement, opened from the notice bar and the
// announcement centre: picture, pill, title, benefit cards, the trust line,
// and the action at the foot. The action closes the sheet with "action".
BoomSheet {
    id: sheet
    property var campaign: ({})
    readonly property var highlights: campaign.highlights || []

    closable: Boom.Dismissible
    showClose: false
    maxHeightRatio: Math.min(0.86, CampaignText.detailMaxHeight(parent ? parent.height : 800) / (parent ? parent.height : 800))

    Item {
        Layout.fillWidth: true
        implicitHeight: 8
        ToolButton {
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.topMargin: -16
            anchors.rightMargin: -10
            text: "×"
            font.pixelSize: 20
            Accessible.name: "关闭"
            onClicked: sheet.close()
        }
    }
    Image {
        id: picture
        property bool failed: false
        visible: (sheet.campaign.image || "") !== "" && !failed
        Layout.fillWidth: true
        Layout.preferredHeight: visible ? width * 9 / 16 : 0
        Layout.bottomMargin: visible ? 14 : 0
        source: visible ? sheet.campaign.image : ""
        fillMode: Image.PreserveAspectCrop
        onStatusChanged: if (status === Image.Error) Qt.callLater(function() { picture.failed = true })
    }
    Rectangle {
        visible: (sheet.campaign.pillText || "") !== ""
        Layout.bottomMargin: 8
        implicitWidth: pill.implicitWidth + 16
        implicitHeight: 22
        radius: 11
        color: Qt.rgba(UiPalette.primary.r, UiPalette.primary.g, UiPalette.primary.b, 0.12)
        border.width: 1
        border.color: Qt.rgba(UiPalette.primary.r, UiPalette.primary.g, UiPalette.primary.b, 0.4)
        Text { id: pill; textFormat: Text.PlainText; anchors.centerIn: parent; text: sheet.campaign.pillText || ""; font.pixelSize: 11; font.weight: Font.Bold; color: UiPalette.primary }
    }
    Text {
        textFormat: Text.PlainText
        Layout.fillWidth: true
        text: sheet.campaign.title || ""
        font.pixelSize: 22
        font.weight: Font.Bold
        wrapMode: Text.Wrap
        color: UiPalette.onSurface
    }
    Text {
        textFormat: Text.PlainText
        visible: (sheet.campaign.subtitle || "") !== ""
        Layout.fillWidth: true
        Layout.topMargin: 6
        text: sheet.campaign.subtitle || ""
        font.pixelSize: 14
        wrapMode: Text.Wrap
        color: UiPalette.secondaryText
    }
    GridLayout {
        visible: sheet.highlights.length > 0
        Layout.fillWidth: true
        Layout.topMargin: 14
        columns: sheet.highlights.length === 1 ? 1 : 2
        columnSpacing: 10
        rowSpacing: 10
        Repeater {
            model: sheet.highlights
            Rectangle {
                required property var modelData
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                implicitHeight: cardColumn.implicitHeight + 24
                radius: 12
                color: Qt.rgba(UiPalette.primary.r, UiPalette.primary.g, UiPalette.primary.b, 0.05)
                ColumnLayout {
                    id: cardColumn
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 4
                    Rectangle {
                        width: 28; height: 28; radius: 14
                        color: Qt.rgba(UiPalette.primary.r, UiPalette.primary.g, UiPalette.primary.b, 0.14)
                        Text {
                            textFormat: Text.PlainText
                            anchors.centerIn: parent
                            font.pixelSize: 14
                            color: UiPalette.primary
                            text: ({ cloud_done: "☁", sparkles: "✦", lock: "🔒", premium: "♛", speed: "⚡", verified: "✔", star: "★" })[modelData.icon]
                        }
                    }
                    Text { textFormat: Text.PlainText; Layout.fillWidth: true; text: modelData.title; font.pixelSize: 14; font.weight: Font.Bold; elide: Text.ElideRight; color: UiPalette.onSurface }
                    Text { textFormat: Text.PlainText; visible: modelData.desc !== ""; Layout.fillWidth: true; text: modelData.desc; font.pixelSize: 12; maximumLineCount: 2; elide: Text.ElideRight; wrapMode: Text.Wrap; color: UiPalette.secondaryText }
                }
            }
        }
    }
    Text {
        Layout.topMargin: 16
        Layout.alignment: Qt.AlignHCenter
        text: "🛡 本地优先存储 · 私有加密同步 · 随时自由导出"
        font.pixelSize: 12
        color: UiPalette.secondaryText
    }
    ActionButton {
        objectName: "campaignDetailAction"
        Layout.fillWidth: true
        Layout.topMargin: 20
        text: (sheet.campaign.actionText || "") !== "" ? sheet.campaign.actionText : "查看详情"
        onClicked: sheet.finish("action")
    }
    BoomButton {
        visible: (sheet.campaign.detailUrl || "") !== ""
        Layout.alignment: Qt.AlignHCenter
        look: BoomButton.Plain
        text: (sheet.campaign.detailText || "了解活动细则与说明") + " >"
        onClicked: MorvikBrowser.open(sheet.campaign.detailUrl)
    }
}
