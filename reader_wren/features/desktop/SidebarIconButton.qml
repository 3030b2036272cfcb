import QtQuick
import QtQuick.Controls
import Wrenly.Ui

// A compact icon button of the sidebar with a tooltip.
AbstractButton {
    id: button
    property string iconName
    property real iconSize: 18
    property string tip

    implicitWidth: 32
    implicitHeight: 32
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    Accessible.name: tip
    ToolTip.visible: hovered && tip !== ""
    ToolTip.text: tip
    ToolTip.delay: 300

    background: Rectangle {
        radius: 8
        color: AppTheme.onSurface
        opacity: button.pressed ? 0.1 : button.hovered ? 0.05 : 0
    }
    contentItem: Item {
        AppIcon {
            anchors.centerIn: parent
            name: button.iconName
            size: button.iconSize
            color: AppTheme.onSurfaceVariant
        }
    }
}
