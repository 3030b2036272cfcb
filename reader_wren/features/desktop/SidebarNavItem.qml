import QtQuick
import QtQuick.Controls
import Wrenly.Ui

// One entry of the sidebar: icon and label unfolded, the icon alone (with the
// label as its tooltip) folded; the selected entry is tinted with the primary colour.
AbstractButton {
    id: item
    property string iconName
    property string selectedIconName
    property string label
    property bool collapsed: false
    property bool selected: false

    implicitHeight: collapsed ? 40 : 39
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    Accessible.name: label
    ToolTip.visible: collapsed && hovered
    ToolTip.text: label
    ToolTip.delay: 300

    readonly property color tone: selected ? AppTheme.primary : AppTheme.onSurfaceVariant

    background: Rectangle {
        radius: 10
        color: item.selected ? Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.12)
                             : item.hovered ? Qt.rgba(AppTheme.onSurface.r, AppTheme.onSurface.g, AppTheme.onSurface.b, 0.05)
                                            : "transparent"
    }
    contentItem: Item {
        AppIcon {
            id: glyph
            anchors.verticalCenter: parent.verticalCenter
            x: item.collapsed ? (parent.width - width) / 2 : 12
            name: item.selected ? item.selectedIconName : item.iconName
            size: item.collapsed ? 20 : 19
            color: item.tone
        }
        Text {
            visible: !item.collapsed
            anchors { left: glyph.right; leftMargin: 11; right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
            text: item.label
            font.pixelSize: 13
            font.weight: item.selected ? Font.DemiBold : Font.Medium
            color: item.selected ? AppTheme.primary : AppTheme.onSurface
            elide: Text.ElideRight
        }
    }
}
