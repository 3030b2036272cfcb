import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvik.Ui

// Asks for the agreement before a login or a registration: "已阅读并同意"
// answers true, "不同意" false.
BoomSheet {
    id: sheet
    property string agreementUrl
    property string privacyUrl

    title: "服务协议与隐私政策"
    closable: Boom.Prompted
    actions: [
        BoomAction { label: "已阅读并同意"; style: Boom.Primary; onTriggered: sheet.finish(true) },
        BoomAction { label: "不同意"; style: Boom.Secondary; onTriggered: sheet.finish(false) }
    ]

    Text {
        Layout.fillWidth: true
        text: "感谢您使用Morvik账号。请阅读并同意以下协议，我们将依法保护您的个人信息："
        font.pixelSize: 14
        lineHeight: 1.5
        wrapMode: Text.Wrap
        color: UiPalette.onSurface
    }
    Repeater {
        model: [{ title: "《用户协议》", url: sheet.agreementUrl }, { title: "《隐私政策》", url: sheet.privacyUrl }]
        BoomButton {
            required property var modelData
            Layout.topMargin: 6
            look: BoomButton.Plain
            text: modelData.title + " ↗"
            onClicked: if (modelData.url !== "") MorvikBrowser.open(modelData.url)
        }
    }
}
