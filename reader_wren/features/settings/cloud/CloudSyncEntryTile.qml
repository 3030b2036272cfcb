import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wrenly.Ui

// The settings row leading to "云盘配置": which drive syncs, or an invitation
// to set one up. It reads the credential again when the page closes.
AbstractButton {
    id: tile
    objectName: "CloudSyncEntryTile"
    property string title: "云盘同步"
    // The row's content padding, as hosts give it: 16 at the sides, 4 above and below the text block.
    horizontalPadding: 16
    verticalPadding: 4

    readonly property color accent: AppTheme.primary

    CloudSyncEntryTileModel {
        id: model
        services: ScreenServices
    }
    Component.onCompleted: model.load()
    onClicked: model.open(tile)

    implicitHeight: Math.max(60, row.implicitHeight + topPadding + bottomPadding)
    background: Rectangle {
        color: tile.hovered ? Qt.rgba(AppTheme.onSurface.r, AppTheme.onSurface.g, AppTheme.onSurface.b, 0.04)
                            : "transparent"
    }

    width: parent ? parent.width : implicitWidth
    topPadding: verticalPadding + 8
    bottomPadding: verticalPadding + 8

    contentItem: RowLayout {
        id: row
        spacing: 12
        Rectangle {
            implicitWidth: 36
            implicitHeight: 36
            radius: 10
            color: Qt.rgba(tile.accent.r, tile.accent.g, tile.accent.b, 0.1)
            AppIcon { anchors.centerIn: parent; name: "cloud_sync"; color: tile.accent; width: 20; height: 20 }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text { text: tile.title; color: AppTheme.onSurface; font.pixelSize: 15 }
            Text {
                objectName: "subtitle"
                text: model.subtitle
                color: AppTheme.onSurfaceVariant
                font.pixelSize: 12
                elide: Text.ElideRight
                maximumLineCount: 1
                Layout.fillWidth: true
            }
        }
        AppIcon { name: "chevron_right"; color: AppTheme.onSurfaceVariant; width: 18; height: 18 }
    }
}
