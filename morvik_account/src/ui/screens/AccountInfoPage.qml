import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvik.Ui

// The account's details: name and e-mail, the nickname and password changes,
// the ids to copy, logging out and the legal pages.
KitPage {
    id: page
    pageTitle: "账号信息"

    AccountInfoViewModel {
        id: info
        near: page
        onDone: page.close()
    }

    Text {
        anchors.centerIn: parent
        visible: !info.loggedIn
        text: "未登录"
        font.pixelSize: 15
        color: UiPalette.secondaryText
    }
    Flickable {
        anchors.fill: parent
        visible: info.loggedIn
        contentHeight: column.implicitHeight + 40
        clip: true
        ColumnLayout {
            id: column
            x: Math.max(20, (page.width - width) / 2)
            y: 8
            width: Math.min(560, page.width - 40)
            spacing: 10
            KitCard {
                RowLayout {
                    spacing: 14
                    Rectangle {
                        width: 64; height: 64; radius: 32
                        color: Qt.rgba(UiPalette.primary.r, UiPalette.primary.g, UiPalette.primary.b, 0.1)
                        Text { anchors.centerIn: parent; text: info.letter; font.pixelSize: 26; font.weight: Font.DemiBold; color: UiPalette.primary }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Text { Layout.fillWidth: true; text: info.displayName; font.pixelSize: 18; font.weight: Font.Bold; color: UiPalette.onSurface; elide: Text.ElideRight }
                        AbstractButton {
                            Layout.fillWidth: true
                            implicitHeight: 32
                            enabled: info.email !== ""
                            onClicked: info.copy(info.email)
                            contentItem: RowLayout {
                                spacing: 6
                                Text {
                                    Layout.maximumWidth: parent.width - 20
                                    text: info.email !== "" ? info.email : "—"
                                    font.pixelSize: 13
                                    color: UiPalette.secondaryText
                                    elide: Text.ElideRight
                                }
                                TintedIcon { visible: info.email !== ""; source: "../icons/copy.svg"; size: 14; color: UiPalette.secondaryText }
                                Item { Layout.fillWidth: true }
                            }
                        }
                    }
                }
            }
            Text { Layout.topMargin: 8; text: "账号与安全"; font.pixelSize: 13; color: UiPalette.secondaryText }
            KitCard {
                spacing: 0
                KitRow { badge: "✎"; text: "修改昵称"; onClicked: info.editNickname() }
                KitRow { badge: "🔒"; text: "修改密码"; onClicked: info.changePassword() }
            }
            Text { Layout.topMargin: 8; text: "账号凭证"; font.pixelSize: 13; color: UiPalette.secondaryText }
            KitCard {
                spacing: 0
                Repeater {
                    model: info.details
                    AbstractButton {
                        required property var modelData
                        Layout.fillWidth: true
                        implicitHeight: 44
                        enabled: modelData.copyable
                        onClicked: info.copy(modelData.value)
                        contentItem: RowLayout {
                            Text { Layout.preferredWidth: 72; text: modelData.label; font.pixelSize: 13; color: UiPalette.secondaryText }
                            Text { Layout.fillWidth: true; text: modelData.value; font.pixelSize: 14; font.family: "monospace"; color: UiPalette.onSurface; elide: Text.ElideMiddle }
                            TintedIcon { visible: modelData.copyable; source: "../icons/copy.svg"; size: 16; color: UiPalette.secondaryText }
                        }
                    }
                }
            }
            BoomButton {
                objectName: "logoutButton"
                Layout.fillWidth: true
                Layout.topMargin: 14
                look: BoomButton.Outlined
                tone: UiPalette.dark ? "#FF9C90" : "#D5483A"
                text: "退出登录"
                onClicked: info.logout()
            }
            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                BoomButton { look: BoomButton.Plain; text: "用户协议"; onClicked: info.openAgreement() }
                Text { text: "·"; color: UiPalette.secondaryText }
                BoomButton { look: BoomButton.Plain; text: "隐私政策"; onClicked: info.openPrivacy() }
            }
        }
    }
}
