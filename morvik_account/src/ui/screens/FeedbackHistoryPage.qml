import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvik.Ui

// What this device and account sent before, with status and the replies.
KitPage {
    id: page
    pageTitle: "我的反馈"

    FeedbackHistoryViewModel {
        id: history
        Component.onCompleted: load()
    }

    BusyIndicator { anchors.centerIn: parent; visible: history.loading && !history.loaded; running: visible }
    ColumnLayout {
        anchors.centerIn: parent
        visible: history.error !== ""
        Text { text: history.error; font.pixelSize: 14; color: UiPalette.secondaryText; Layout.alignment: Qt.AlignHCenter }
        BoomButton { look: BoomButton.Plain; text: "重试"; Layout.alignment: Qt.AlignHCenter; onClicked: history.load() }
    }
    Text {
        anchors.centerIn: parent
        visible: history.loaded && history.error === "" && history.items.length === 0
        text: "还没有提交过反馈"
        font.pixelSize: 14
        color: UiPalette.secondaryText
    }
    ListView {
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.margins: 20
        width: Math.min(720, parent.width - 40)
        visible: history.error === "" && history.items.length > 0
        spacing: 10
        model: history.items
        onMovementEnded: if (atYBeginning) history.load()
        delegate: KitCard {
            required property var modelData
            width: ListView.view.width
            RowLayout {
                spacing: 8
                Rectangle {
                    implicitWidth: statusText.implicitWidth + 14
                    implicitHeight: 22
                    radius: 11
                    readonly property color tone: modelData.status === 0 ? "#9CA0A8" : modelData.status === 1 ? UiPalette.primary : "#10B981"
                    color: Qt.rgba(tone.r, tone.g, tone.b, 0.14)
                    Text { id: statusText; anchors.centerIn: parent; text: modelData.statusLabel; font.pixelSize: 11; color: parent.tone }
                }
                Text { visible: modelData.deviceBadge !== ""; text: modelData.deviceBadge; font.pixelSize: 11; color: UiPalette.secondaryText }
                Item { Layout.fillWidth: true }
                Text { text: modelData.time; font.pixelSize: 11; color: UiPalette.secondaryText }
            }
            Text { Layout.fillWidth: true; text: modelData.title; font.pixelSize: 15; font.weight: Font.DemiBold; elide: Text.ElideRight; color: UiPalette.onSurface }
            Text { visible: modelData.content !== ""; Layout.fillWidth: true; text: modelData.content; maximumLineCount: 3; elide: Text.ElideRight; wrapMode: Text.Wrap; font.pixelSize: 13; color: UiPalette.secondaryText }
            Flow {
                visible: modelData.images.length > 0
                Layout.fillWidth: true
                spacing: 6
                Repeater {
                    model: modelData.images
                    Image { required property string modelData; width: 56; height: 56; source: modelData; fillMode: Image.PreserveAspectCrop }
                }
            }
            Rectangle {
                visible: modelData.reply !== ""
                Layout.fillWidth: true
                implicitHeight: replyText.implicitHeight + 16
                radius: 8
                color: Qt.rgba(UiPalette.primary.r, UiPalette.primary.g, UiPalette.primary.b, 0.08)
                Text { id: replyText; x: 8; y: 8; width: parent.width - 16; text: "回复：" + modelData.reply; wrapMode: Text.Wrap; font.pixelSize: 13; color: UiPalette.onSurface }
            }
        }
    }
}
