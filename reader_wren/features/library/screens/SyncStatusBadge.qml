import QtQuick
import QtQuick.Controls
import Morvik.Ui
import Wrenly.Ui
import Wrenly.Library

// The compact cloud-sync indicator of the shelf's bar: nothing while idle, a
// spinner while a sync the user should see runs, a cloud with the number of
// changes after a success, a struck-out cloud after a failure. Pressing it
// opens the sync history.
ToolButton {
    id: badge
    readonly property var sync: ScreenServices.sync
    readonly property int kind: sync ? sync.kind : SyncIndicator.Hidden
    readonly property int count: sync ? sync.count : 0

    visible: kind !== SyncIndicator.Hidden
    implicitWidth: visible ? 40 : 0
    implicitHeight: 40
    padding: 0
    ToolTip.visible: hovered && visible
    ToolTip.text: {
        switch (badge.kind) {
        case SyncIndicator.Spinner: return "正在同步…"
        case SyncIndicator.Success:
            return badge.count < 1 ? "已同步，点击查看" : "已同步 " + badge.count + " 项变更，点击查看"
        case SyncIndicator.Failure: return "同步失败，点击查看详情"
        }
        return ""
    }
    Accessible.name: ToolTip.text
    onClicked: if (sync) sync.showHistory()

    contentItem: Item {
        BusyIndicator {
            anchors.centerIn: parent
            visible: badge.kind === SyncIndicator.Spinner
            running: visible
            width: 15
            height: 15
            padding: 0
        }
        Item {
            anchors.centerIn: parent
            visible: badge.kind === SyncIndicator.Success
            width: 19
            height: 19
            AppIcon { anchors.fill: parent; name: "cloud_done_filled"; size: 19; color: "#BC513B" }
            Rectangle {
                visible: badge.count >= 1
                x: parent.width + 6 - width
                y: -4
                radius: 7
                width: Math.max(14, countText.implicitWidth + 6)
                height: 13
                color: "#BC513B"
                Text {
                    id: countText
                    anchors.centerIn: parent
                    text: badge.count < 100 ? String(badge.count) : "99+"
                    color: "white"
                    font.pixelSize: 9
                    font.bold: true
                }
            }
        }
        AppIcon {
            anchors.centerIn: parent
            visible: badge.kind === SyncIndicator.Failure
            name: "cloud_off_filled"
            size: 19
            color: "#D5483A"
        }
    }
}
