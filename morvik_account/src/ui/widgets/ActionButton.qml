import QtQuick
import QtQuick.Controls
import Morvik.Ui

// The kit's full-width 50 px button with a busy state: while `loading` it is
// disabled and shows a small white progress circle instead of its label.
AbstractButton {
    id: button
    property color tone: UiPalette.primary
    property bool loading: false

    enabled: !loading
    implicitHeight: 50
    implicitWidth: 200
    font.pixelSize: 16
    font.weight: Font.DemiBold
    Accessible.name: text

    background: Rectangle {
        radius: 14
        color: Qt.rgba(button.tone.r, button.tone.g, button.tone.b, button.enabled ? 1 : 0.4)
    }
    contentItem: Item {
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            visible: !button.loading
            text: button.text
            font: button.font
            color: "white"
        }
        BusyIndicator {
            anchors.centerIn: parent
            width: 22
            height: 22
            running: button.loading
            visible: button.loading
        }
    }
}
