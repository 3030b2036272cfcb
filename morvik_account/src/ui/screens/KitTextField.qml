import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvik.Ui

// A labelled input of the kit's forms: white fill, a 1.5 px outline of radius
// 14 (the primary colour when focused, red on error), the error under it.
ColumnLayout {
    id: box
    property string label
    property alias text: input.text
    property alias placeholder: input.placeholderText
    property alias echoMode: input.echoMode
    property alias inputEnabled: input.enabled
    property alias maximumLength: input.maximumLength
    property alias field: input
    property string error
    property bool secret: false
    property bool revealed: false
    default property alias trailing: trailingRow.data
    signal edited(string text)
    signal accepted()

    spacing: 4
    Text {
        text: box.label
        font.pixelSize: 13
        font.weight: Font.Medium
        color: UiPalette.secondaryText
    }
    TextField {
        id: input
        Layout.fillWidth: true
        implicitHeight: 50
        font.pixelSize: 15
        color: UiPalette.onSurface
        leftPadding: 14
        rightPadding: trailingRow.width + 14
        topInset: 0
        bottomInset: 0
        selectByMouse: true
        verticalAlignment: TextInput.AlignVCenter
        echoMode: box.secret && !box.revealed ? TextInput.Password : TextInput.Normal
        passwordCharacter: "•"
        onTextEdited: box.edited(text)
        onAccepted: box.accepted()
        background: Rectangle {
            radius: 14
            color: UiPalette.dark ? "#1C1C1E" : "white"
            border.width: 1.5
            border.color: box.error !== "" ? "#E5484D" : input.activeFocus ? UiPalette.primary : (UiPalette.dark ? "#3A3A3C" : "#E5E7EB")
        }
        Row {
            id: trailingRow
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            ToolButton {
                visible: box.secret
                text: box.revealed ? "隐藏" : "显示"
                font.pixelSize: 12
                onClicked: box.revealed = !box.revealed
            }
        }
    }
    Text {
        visible: box.error !== ""
        text: box.error
        font.pixelSize: 12
        color: "#E5484D"
    }
}
