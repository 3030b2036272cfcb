import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wrenly.Ui

// One tab of the settings centre's column.
AbstractButton {
    id: item
    property string iconName
    property string label
    property bool selected: false

    implicitHeight: 40
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    Accessible.name: label
    Accessible.role: Accessible.PageTab

    background: Rectangle {
        radius: 10
        color: item.selected ? Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.12)
                             : Qt.rgba(AppTheme.onSurface.r, AppTheme.onSurface.g, AppTheme.onSurface.b,
                                       item.pressed ? 0.08 : item.hovered ? 0.04 : 0)
    }
    contentItem: RowLayout {
        spacing: 10
        AppIcon {
            Layout.leftMargin: 12
            name: item.iconName
            size: 18
            color: item.selected ? AppTheme.primary : AppTheme.onSurfaceVariant
        }
        Text {
            Layout.fillWidth: true
            Layout.rightMargin: 12
            text: item.label
            font.pixelSize: 14
            font.weight: item.selected ? Font.DemiBold : Font.Medium
            color: item.selected ? AppTheme.primary : AppTheme.onSurface
            elide: Text.ElideRight
        }
    }
}
