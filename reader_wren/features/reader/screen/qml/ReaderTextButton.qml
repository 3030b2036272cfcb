import QtQuick
import QtQuick.Controls

// A button over the reading skin: filled in an accent with white text, or
// framed in the skin's text colour, so it reads on every skin, light or dark.
AbstractButton {
    id: button
    property bool filled: false
    property color fillColor: "#BC513B"
    property color textColor: "black"

    implicitHeight: 36
    implicitWidth: Math.max(72, label.implicitWidth + 28)
    hoverEnabled: true
    Accessible.name: text

    background: Rectangle {
        radius: 10
        color: button.filled ? button.fillColor : "transparent"
        border.width: button.filled ? 0 : 1
        border.color: Qt.alpha(button.textColor, 0.35)
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: button.filled ? "white" : button.textColor
            opacity: button.pressed ? 0.16 : button.hovered ? 0.08 : 0
        }
    }
    contentItem: Text {
        id: label
        text: button.text
        color: button.filled ? "white" : button.textColor
        font.pixelSize: 14
        font.weight: button.filled ? Font.DemiBold : Font.Normal
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
