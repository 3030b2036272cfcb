import QtQuick
import QtQuick.Controls
import Morvik.Ui

// A button of the sheet's bar: filled, outlined or plain text, at least 50 px
// high with corners of radius 14, with an optional icon beside the label.
AbstractButton {
    id: button
    enum Look { Filled, Outlined, Plain }
    property int look: BoomButton.Filled
    property color tone: UiPalette.primary
    property string iconSource
    property bool busy: false

    implicitHeight: look === BoomButton.Plain ? 40 : 50
    implicitWidth: Math.max(88, label.implicitWidth + (glyph.visible ? 26 : 0) + 32)
    hoverEnabled: true
    font.pixelSize: look === BoomButton.Plain ? 14 : 15
    font.weight: look === BoomButton.Plain ? Font.Normal : Font.DemiBold
    Accessible.name: text

    background: Rectangle {
        radius: 14
        color: button.look === BoomButton.Filled
               ? Qt.rgba(button.tone.r, button.tone.g, button.tone.b, button.enabled ? 1 : 0.4)
               : "transparent"
        border.width: button.look === BoomButton.Outlined ? 1 : 0
        border.color: Qt.rgba(button.tone.r, button.tone.g, button.tone.b, button.enabled ? 1 : 0.4)
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: button.look === BoomButton.Filled ? "white" : button.tone
            opacity: button.pressed ? 0.16 : button.hovered ? 0.08 : 0
        }
    }
    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 6
            visible: !button.busy
            TintedIcon {
                id: glyph
                anchors.verticalCenter: parent.verticalCenter
                visible: button.look !== BoomButton.Plain && button.iconSource !== ""
                source: button.iconSource
                size: 18
                color: button.look === BoomButton.Filled ? UiPalette.onPrimary : button.tone
            }
            Text {
                id: label
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                font: button.font
                color: button.look === BoomButton.Filled ? UiPalette.onPrimary
                       : button.look === BoomButton.Plain ? UiPalette.secondaryText : button.tone
                opacity: button.enabled || button.look === BoomButton.Filled ? 1 : 0.4
                elide: Text.ElideRight
            }
        }
        BusyIndicator {
            anchors.centerIn: parent
            width: 22
            height: 22
            running: button.busy
            visible: button.busy
        }
    }
}
