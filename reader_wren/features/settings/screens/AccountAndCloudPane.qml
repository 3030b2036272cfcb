import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wrenly.Ui
import Wrenly.Library
import Wrenly.Settings

// "账号与云盘" in the settings centre: the account card and the entry to the
// cloud drive's settings, which open inside the centre.
Page {
    id: pane
    objectName: "AccountAndCloudPane"
    property var request
    readonly property color pageColor: AppTheme.dark ? "#141312" : "#F7F7F8"

    background: Rectangle { color: pane.pageColor }
    header: LibraryAppBar {
        title: "账号与云盘"
        boldTitle: true
        showBack: false
        color: pane.pageColor
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 12 + 24
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            x: 16
            y: 12
            width: parent.width - 32
            spacing: 16
            AccountHeaderCard { Layout.fillWidth: true }
            SettingsGroup {
                title: "云盘凭据与多端同步"
                Layout.leftMargin: 0
                Layout.rightMargin: 0
                CloudSyncEntryTile {
                    title: "配置同步网盘"
                }
            }
        }
    }
}
