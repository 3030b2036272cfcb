import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvik.Ui

// Logs in or registers with an e-mail address: the address first, then the
// password (a known address) or the password and a nickname (a new one).
KitPage {
    id: page
    pageTitle: ""
    showBack: true
    onBackPressed: login.mode === Auth.Email ? page.close() : login.back()

    LoginViewModel {
        id: login
        near: page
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
            Text { text: login.title; font.pixelSize: 26; font.weight: Font.Bold; color: UiPalette.onSurface }
            Text { Layout.fillWidth: true; text: login.subtitle; font.pixelSize: 14; color: "#888888"; wrapMode: Text.Wrap }
            KitTextField {
                objectName: "loginEmailField"
                Layout.fillWidth: true
                Layout.topMargin: 10
                label: "邮箱"
                text: login.email
                inputEnabled: login.mode === Auth.Email
                error: login.emailError
                field.focus: true
                field.inputMethodHints: Qt.ImhEmailCharactersOnly
                onEdited: (value) => login.email = value
                onAccepted: login.submit()
            }
            KitTextField {
                objectName: "loginPasswordField"
                visible: login.mode !== Auth.Email
                Layout.fillWidth: true
                label: "密码"
                secret: true
                text: login.password
                error: login.passwordError
                onEdited: (value) => login.password = value
                onAccepted: login.submit()
                onVisibleChanged: if (visible) field.forceActiveFocus()
            }
            BoomButton {
                visible: login.mode === Auth.Login
                Layout.alignment: Qt.AlignRight
                look: BoomButton.Plain
                text: "忘记密码？"
                onClicked: login.forgotPassword()
            }
            KitTextField {
                objectName: "loginNicknameField"
                visible: login.mode === Auth.Register
                Layout.fillWidth: true
                label: "昵称"
                text: login.nickname
                error: login.nicknameError
                onEdited: (value) => login.nickname = value
                onAccepted: login.submit()
            }
            ActionButton {
                objectName: "loginSubmitButton"
                Layout.fillWidth: true
                Layout.topMargin: 8
                text: login.submitLabel
                loading: login.loading
                onClicked: login.submit()
            }
            RowLayout {
                spacing: 0
                CheckBox {
                    objectName: "loginAgreeBox"
                    checked: login.agreed
                    onToggled: login.agreed = checked
                }
                Text { text: "我已阅读并同意 "; font.pixelSize: 12; color: UiPalette.secondaryText }
                Text {
                    text: "用户协议"; font.pixelSize: 12; color: UiPalette.primary
                    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: login.openAgreement() }
                }
                Text { text: " 和 "; font.pixelSize: 12; color: UiPalette.secondaryText }
                Text {
                    text: "隐私政策"; font.pixelSize: 12; color: UiPalette.primary
                    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: login.openPrivacy() }
                }
            }
        }
    }
}
