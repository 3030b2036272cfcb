import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wrenly.Ui

// The account and cloud drive pane of the settings centre. The cloud drive
// page opens inside the pane's own navigator.
StackView {
    id: pane
    readonly property bool hostsPages: true
    property string title: "账号与云盘"

    initialItem: Item {
        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 24
            spacing: 12
            SettingsGroup {
                title: "云盘凭据与多端同步"
                Layout.fillWidth: true
                CloudSyncEntryTile {
                    title: "配置同步网盘"
                }
            }
        }
    }
}
