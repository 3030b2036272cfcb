import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvik.Ui

// The full-window consent page: the app, the two agreements to read, and
// "同意并继续" or "不同意".
Rectangle {
    id: page
    objectName: "privacyConsentPage"
    property PrivacyConsentGateModel model
    color: UiPalette.surface

    component AgreementEntry: AbstractButton {
        id: entry
        property string url
        Layout.fillWidth: true
        implicitHeight: 52
        onClicked: if (entry.url !== "") MorvikBrowser.open(entry.url)
        background: Rectangle {
            radius: 12
            color: entry.hovered ? Qt.rgba(UiPalette.primary.r, UiPalette.primary.g, UiPalette.primary.b, 0.06) : "transparent"
            border.width: 0.5
            border.color: Qt.rgba(0.5, 0.5, 0.5, 0.5)
        }
        contentItem: RowLayout {
            spacing: 10
            Rectangle { width: 8; height: 8; radius: 4; color: UiPalette.primary; Layout.leftMargin: 14 }
            Text { text: entry.text; font.pixelSize: 15; color: UiPalette.onSurface; Layout.fillWidth: true }
            Text { text: "↗"; font.pixelSize: 15; color: UiPalette.secondaryText; Layout.rightMargin: 14 }
        }
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(440, parent.width - 56)
        spacing: 0

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            width: 76; height: 76; radius: 18
            color: Qt.rgba(UiPalette.primary.r, UiPalette.primary.g, UiPalette.primary.b, 0.12)
            Text { anchors.centerIn: parent; text: page.model.appName.charAt(0); font.pixelSize: 38; font.weight: Font.Bold; color: UiPalette.primary }
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 16
            text: page.model.appName
            font.pixelSize: 22
            font.weight: Font.Bold
            color: UiPalette.onSurface
        }
        Text {
            Layout.topMargin: 28
            text: "隐私政策与用户协议"
            font.pixelSize: 17
            font.weight: Font.DemiBold
            color: UiPalette.onSurface
        }
        Text {
            Layout.fillWidth: true
            Layout.topMargin: 10
            text: "欢迎使用" + page.model.appName + "。在使用前，请您仔细阅读并同意以下协议。我们将依法收集、使用和保护您的个人信息。"
            font.pixelSize: 14
            lineHeight: 1.6
            wrapMode: Text.Wrap
            color: UiPalette.secondaryText
        }
        AgreementEntry { Layout.topMargin: 20; text: "用户协议"; url: page.model.agreementUrl }
        AgreementEntry { Layout.topMargin: 10; text: "隐私政策"; url: page.model.privacyUrl }
        ActionButton {
            objectName: "consentAgreeButton"
            Layout.fillWidth: true
            Layout.topMargin: 32
            text: "同意并继续"
            onClicked: page.model.agree()
        }
        BoomButton {
            objectName: "consentRefuseButton"
            Layout.fillWidth: true
            look: BoomButton.Plain
            tone: UiPalette.secondaryText
            text: "不同意"
            onClicked: page.model.refuse()
        }
    }
}
