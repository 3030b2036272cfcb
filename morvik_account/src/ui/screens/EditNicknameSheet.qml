import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvik.Ui

// Changes the nickname: at most 20 UTF-16 units, counted under the field;
// "保存" is enabled while the text is not blank and no save runs.
BoomSheet {
    id: sheet
    property string initialNickname

    title: "修改昵称"
    closable: Boom.Prompted

    NicknameForm {
        id: form
        text: sheet.initialNickname
        onSaved: sheet.finish(true)
    }

    KitTextField {
        Layout.fillWidth: true
        label: ""
        text: form.text
        placeholder: "新昵称"
        inputEnabled: !form.saving
        field.focus: true
        onEdited: (value) => { form.text = value; if (field.text !== form.text) field.text = form.text }
        onAccepted: form.save()
    }
    Text {
        Layout.alignment: Qt.AlignRight
        text: form.counter
        font.pixelSize: 12
        color: UiPalette.secondaryText
    }
    ActionButton {
        objectName: "nicknameSaveButton"
        Layout.fillWidth: true
        Layout.topMargin: 16
        text: "保存"
        enabled: form.canSave
        loading: form.saving
        onClicked: form.save()
    }
}
