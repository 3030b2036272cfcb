import QtQuick
import QtQuick.Controls
import Morvik.Ui

// Opens the announcement centre; hidden while nothing was received, with a
// red dot while unread running announcements exist.
ToolButton {
    id: icon
    visible: model.hasEntries
    text: "🎁"
    font.pixelSize: 18
    ToolTip.visible: hovered
    ToolTip.text: "活动中心"
    onClicked: model.openCenter()

    property CampaignCenterIconModel model: CampaignCenterIconModel {
        Component.onCompleted: load()
    }

    Rectangle {
        visible: icon.model.hasUnread
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 6
        width: 9; height: 9; radius: 5
        color: "#E5484D"
        border.width: 1.5
        border.color: UiPalette.surface
    }
}
