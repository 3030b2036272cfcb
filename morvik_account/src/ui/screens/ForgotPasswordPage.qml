import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvik.Ui

// Resets a password with a code sent by e-mail; a new code may be asked for
// after 60 s.
KitPage {
    id: page
    property string initialEmail

    ForgotPasswordViewModel {
        id: reset
        email: page.initialEmail
        onDone: page.close()
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 48
        clip: true
        ColumnLayout {
            id: column
            x: Math.max(24, (page.width - width) / 2)
            y: 8
            width: Math.min(440, page.width - 48)
            spacing: 14
            Text { text: reset.step === 0 ? "忘记密码" : "重置密码"; font.pixelSize: 26; font.weight: Font.Bold; color: UiPalette.onSurface }
            Text { text: reset.step === 0 ? "输入注册邮箱，发送验证码" : "输入验证码和新密码"; font.pixelSize: 14; color: "#888888" }
            KitTextField {
                Layout.fillWidth: true
                Layout.topMargin: 10
                label: "邮箱"
                text: reset.email
                inputEnabled: reset.step === 0
                error: reset.emailError
                field.focus: true
                onEdited: (value) => reset.email = value
                onAccepted: reset.sendCaptcha()
            }
            ActionButton {
                visible: reset.step === 0
                Layout.fillWidth: true
                text: "发送验证码"
                loading: reset.loading
                onClicked: reset.sendCaptcha()
            }
            KitTextField {
                visible: reset.step === 1
                Layout.fillWidth: true
                label: "验证码"
                text: reset.captcha
                error: reset.captchaError
                field.inputMethodHints: Qt.ImhDigitsOnly
                onEdited: (value) => reset.captcha = value
                ToolButton {
                    text: reset.countdown < 1 ? "重发" : reset.countdown + "s"
                    enabled: reset.countdown < 1 && !reset.loading
                    font.pixelSize: 13
                    onClicked: reset.sendCaptcha()
                }
            }
            KitTextField {
                visible: reset.step === 1
                Layout.fillWidth: true
                label: "新密码"
                secret: true
                text: reset.newPassword
                error: reset.newPasswordError
                onEdited: (value) => reset.newPassword = value
            }
            KitTextField {
                visible: reset.step === 1
                Layout.fillWidth: true
                label: "确认密码"
                secret: true
                text: reset.confirmation
                onEdited: (value) => reset.confirmation = value
                onAccepted: reset.resetPassword()
            }
            ActionButton {
                visible: reset.step === 1
                Layout.fillWidth: true
                text: "重置密码"
                loading: reset.loading
                onClicked: reset.resetPassword()
            }
        }
    }
}
