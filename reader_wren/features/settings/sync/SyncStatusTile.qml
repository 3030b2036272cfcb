import QtQuick
import QtQuick.Controls
import Morvik.Ui
import Wrenly.Ui

// The row that sums up cloud sync. As "同步状态" in the settings a tap opens
// the sync history; given a `tapAction` ("立即同步" on the mine tab) a tap
// runs it instead. Absent while no cloud drive is configured.
SettingsTile {
    id: row
    objectName: "SyncStatusTile"
    property var tapAction: null
    readonly property SyncStatusTileModel model: tileModel

    SyncStatusTileModel {
        id: tileModel
        services: ScreenServices
    }

    visible: tileModel.shown
    title: "同步状态"
    iconName: "cloud_done_filled"
    iconColor: "#4A90E2"
    subtitle: tileModel.subtitle
    subtitleColor: tileModel.failed ? "#D5483A" : undefined
    tapHandler: function() {
        if (row.tapAction)
            row.tapAction()
        else
            UiHost.push(Qt.resolvedUrl("SyncHistoryPage.qml"), {}, null, row)
    }
    trailing: Component {
        Item {
            implicitWidth: 20
            implicitHeight: 20
            BusyIndicator {
                anchors.centerIn: parent
                width: 18
                height: 18
                padding: 0
                visible: tileModel.syncing
                running: visible
            }
            AppIcon {
                anchors.centerIn: parent
                visible: !tileModel.syncing
                name: row.tapAction ? "sync" : "chevron_right"
                size: 20
                color: row.secondaryColor
                opacity: 0.7
            }
        }
    }
}
