import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wrenly.Ui
import Wrenly.Shell

// Whether cloud sync is configured, running, done or failing, at a glance.
// A tap syncs now, or opens the cloud set-up when no cloud drive is configured.
AbstractButton {
    id: capsule
    objectName: "syncCapsule"
    property DesktopSidebarViewModel model
    property bool compact: false

    readonly property color tone: {
        switch (capsule.model.capsuleTone) {
        case DesktopSidebarViewModel.Success: return "#2E8B57"
        case DesktopSidebarViewModel.Primary: return AppTheme.primary
        case DesktopSidebarViewModel.Error: return AppTheme.error
        default: return AppTheme.onSurfaceVariant
        }
    }

    implicitHeight: 16 + 16
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    Accessible.name: capsule.model.capsuleText
    ToolTip.visible: hovered
    ToolTip.text: capsule.model.capsuleTooltip
    ToolTip.delay: 300

    background: Rectangle {
        radius: 10
        color: Qt.rgba(AppTheme.surfaceContainerHighest.r, AppTheme.surfaceContainerHighest.g,
                       AppTheme.surfaceContainerHighest.b, capsule.hovered ? 0.75 : 0.45)
    }
    contentItem: Item {
        Item {
            id: glyph
            width: 16
            height: 16
            x: capsule.compact ? (parent.width - width) / 2 : 10
            anchors.verticalCenter: parent.verticalCenter
            BusyIndicator {
                anchors.centerIn: parent
                width: 14
                height: 14
                padding: 0
                visible: capsule.model.capsuleSpinning
                running: visible
            }
            AppIcon {
                anchors.centerIn: parent
                visible: !capsule.model.capsuleSpinning
                name: capsule.model.capsuleIcon
                size: 16
                color: capsule.tone
            }
        }
        Text {
            visible: !capsule.compact
            anchors { left: glyph.right; leftMargin: 8; right: refresh.visible ? refresh.left : parent.right; rightMargin: refresh.visible ? 6 : 10; verticalCenter: parent.verticalCenter }
            text: capsule.model.capsuleText
            font.pixelSize: 12
            color: capsule.model.capsuleTone === DesktopSidebarViewModel.Error ? AppTheme.error : AppTheme.onSurfaceVariant
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        AppIcon {
            id: refresh
            visible: !capsule.compact && capsule.model.capsuleShowsRefresh
            anchors { right: parent.right; rightMargin: 10; verticalCenter: parent.verticalCenter }
            name: "refresh"
            size: 14
            color: AppTheme.onSurfaceVariant
        }
    }
    onClicked: capsule.model.tapCapsule()
}
