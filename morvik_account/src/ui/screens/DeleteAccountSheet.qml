import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvik.Ui

// Confirms an account deletion: "确认注销" is enabled while the typed text
// contains "注销账号", and closes the sheet with true.
BoomSheet {
    id: sheet
    title: "确定要注销吗"
    closable: Boom.Prompted

    Text {
        Layout.fillWidth: true
        text: "注销将永久删除你的账号及所有关联数据，此操作不可恢复。如有需要，之后可重新注册使用。"
        font.pixelSize: 14
        lineHeight: 1.5
        wrapMode: Text.Wrap
        color: "#FA704A"
    }
    Text {
        Layout.topMargin: 12
        text: "请输入「注销账号」以确认："
        font.pixelSize: 14
        color: UiPalette.onSurface
    }
    KitTextField {
        id: confirmField
        Layout.fillWidth: true
        Layout.topMargin: 8
        label: ""
        placeholder: "注销账号"
        field.focus: true
    }
    ActionButton {
        objectName: "confirmDeletionButton"
        Layout.fillWidth: true
        Layout.topMargin: 16
        tone: "#FA704A"
        text: "确认注销"
        enabled: confirmField.text.indexOf("注销账号") >= 0
        onClicked: sheet.finish(true)
    }
    BoomButton {
        Layout.alignment: Qt.AlignHCenter
        look: BoomButton.Plain
        tone: UiPalette.secondaryText
        text: "取消"
        onClicked: sheet.close()
    }
}
