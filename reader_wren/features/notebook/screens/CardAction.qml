import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wrenly.Ui

// A small text action of a card: an icon and a label in one tint.
AbstractButton {
    id: action
    property string iconName
    property color tone: AppTheme.onSurfaceVariant
    hoverEnabled: true
    padding: 6
    Accessible.name: text
    contentItem: RowLayout {
        spacing: 4
        AppIcon { name: action.iconName; size: 16; color: action.tone; visible: action.iconName !== "" }
        Text {
            text: action.text
            font.pixelSize: 13
            color: action.tone
        }
    }
    background: Rectangle {
        radius: 8
        color: action.tone
        opacity: action.pressed ? 0.14 : action.hovered ? 0.07 : 0
    }
}
