import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvik.Ui

// Every announcement received: the running ones first, those unseen when the
// page opened marked with a dot for the whole visit.
KitPage {
    id: page
    pageTitle: "活动中心"

    CampaignCenterViewModel {
        id: center
        Component.onCompleted: open()
    }

    barActions: [
        BoomButton { visible: center.unreadCount > 0; look: BoomButton.Plain; text: "全部已读"; onClicked: center.markAllRead() }
    ]

    BusyIndicator { anchors.centerIn: parent; visible: center.loading; running: visible }
    Text {
        anchors.centerIn: parent
        visible: !center.loading && center.rows.length === 0
        text: "🎁\n暂无活动记录"
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: 14
        color: UiPalette.secondaryText
    }
    ListView {
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.margins: 20
        width: Math.min(720, parent.width - 40)
        spacing: 10
        model: center.rows
        section.property: "running"
        section.delegate: Text {
            textFormat: Text.PlainText
            required property string section
            text: section === "true" ? "进行中 " + center.runningCount : "已结束"
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: UiPalette.secondaryText
            topPadding: 6
            bottomPadding: 4
        }
        delegate: AbstractButton {
            required property var modelData
            required property int index
            width: ListView.view.width
            implicitHeight: cardColumn.implicitHeight + 28
            enabled: modelData.running
            opacity: modelData.running ? 1 : 0.55
            onClicked: center.openRow(index)
            background: Rectangle {
                radius: 14
                color: UiPalette.dark ? "#1C1C1E" : "white"
                border.width: modelData.unread ? 1.4 : 1
                border.color: modelData.unread ? Qt.rgba(UiPalette.primary.r, UiPalette.primary.g, UiPalette.primary.b, 0.55) : Qt.rgba(0.5, 0.5, 0.5, 0.15)
            }
            contentItem: RowLayout {
                spacing: 12
                Rectangle {
                    Layout.leftMargin: 14
                    width: 40; height: 40; radius: 10
                    color: modelData.running ? Qt.rgba(UiPalette.primary.r, UiPalette.primary.g, UiPalette.primary.b, 0.12) : Qt.rgba(0.5, 0.5, 0.5, 0.12)
                    Text { anchors.centerIn: parent; text: "🎁"; font.pixelSize: 18 }
                }
                ColumnLayout {
                    id: cardColumn
                    Layout.fillWidth: true
                    spacing: 3
                    RowLayout {
                        spacing: 6
                        Rectangle { visible: modelData.unread; width: 7; height: 7; radius: 4; color: UiPalette.primary }
                        Text { textFormat: Text.PlainText; Layout.fillWidth: true; text: modelData.title; font.pixelSize: 15; font.weight: modelData.unread ? Font.Bold : Font.Medium; elide: Text.ElideRight; color: modelData.running ? UiPalette.onSurface : UiPalette.secondaryText }
                        Rectangle {
                            visible: modelData.pillText !== ""
                            implicitWidth: pillLabel.implicitWidth + 12
                            implicitHeight: 20
                            radius: 10
                            color: Qt.rgba(UiPalette.primary.r, UiPalette.primary.g, UiPalette.primary.b, 0.12)
                            Text { id: pillLabel; textFormat: Text.PlainText; anchors.centerIn: parent; text: modelData.pillText; font.pixelSize: 11; color: UiPalette.primary }
                        }
                    }
                    Text { textFormat: Text.PlainText; visible: modelData.subtitle !== ""; Layout.fillWidth: true; text: modelData.subtitle; maximumLineCount: 2; wrapMode: Text.Wrap; elide: Text.ElideRight; font.pixelSize: 13; color: UiPalette.secondaryText }
                    Text { textFormat: Text.PlainText; text: modelData.status; font.pixelSize: 12; color: modelData.running ? UiPalette.primary : UiPalette.secondaryText }
                }
                Text { visible: modelData.running; Layout.rightMargin: 14; text: "›"; font.pixelSize: 20; color: UiPalette.secondaryText }
            }
        }
    }
}
