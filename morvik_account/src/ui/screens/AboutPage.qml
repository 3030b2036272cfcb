import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvik.Ui

// About the app: the app card, the maker's other apps, the principles, and
// the version and account actions.
KitPage {
    id: page
    pageTitle: "关于 " + about.appName

    AboutViewModel { id: about; near: page }
    property bool appsExpanded: false

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 40
        clip: true
        ScrollBar.vertical: ScrollBar {}
        ColumnLayout {
            id: column
            x: Math.max(20, (page.width - width) / 2)
            y: 4
            width: Math.min(640, page.width - 40)
            spacing: 12

            KitCard {
                spacing: 6
                Rectangle {
                    Layout.alignment: Qt.AlignHCenter
                    width: 96; height: 96; radius: 22
                    color: Qt.rgba(UiPalette.primary.r, UiPalette.primary.g, UiPalette.primary.b, 0.12)
                    Text { anchors.centerIn: parent; text: about.appName.charAt(0); font.pixelSize: 46; font.weight: Font.Bold; color: UiPalette.primary }
                }
                Text { Layout.alignment: Qt.AlignHCenter; text: about.appName; font.pixelSize: 26; font.weight: Font.ExtraBold; font.family: "monospace"; font.letterSpacing: 2; color: UiPalette.onSurface }
                Text { Layout.alignment: Qt.AlignHCenter; text: about.slogan; font.pixelSize: 14; color: UiPalette.secondaryText }
                Text { objectName: "aboutVersion"; visible: about.versionText !== ""; Layout.alignment: Qt.AlignHCenter; text: about.versionText; font.family: "monospace"; font.pixelSize: 13; color: UiPalette.secondaryText }
            }

            KitCard {
                RowLayout {
                    Text { Layout.fillWidth: true; text: "Morvik的作品"; font.pixelSize: 15; font.weight: Font.Bold; color: UiPalette.onSurface }
                    BoomButton { look: BoomButton.Plain; text: page.appsExpanded ? "收起 ▴" : "展开 ▾"; onClicked: page.appsExpanded = !page.appsExpanded }
                }
                Text { visible: about.otherApps.length === 0; Layout.alignment: Qt.AlignHCenter; text: "更多作品在路上"; font.pixelSize: 13; color: UiPalette.secondaryText }
                Repeater {
                    model: about.otherApps
                    KitRow {
                        required property var modelData
                        visible: page.appsExpanded || index < 3
                        required property int index
                        badge: modelData.name.charAt(0)
                        text: modelData.name
                        subtitle: modelData.desc
                        onClicked: about.openLink(modelData.link)
                    }
                }
            }

            KitCard {
                RowLayout {
                    Text { Layout.fillWidth: true; text: "核心理念"; font.pixelSize: 15; font.weight: Font.Bold; color: UiPalette.onSurface }
                    ToolButton { text: "↗"; ToolTip.visible: hovered; ToolTip.text: "官网"; onClicked: about.openDocs() }
                }
                Repeater {
                    model: about.principles
                    Text { required property string modelData; Layout.fillWidth: true; text: "• " + modelData; font.pixelSize: 14; wrapMode: Text.Wrap; color: UiPalette.secondaryText }
                }
            }

            KitCard {
                spacing: 0
                Text { text: "版本与账号"; font.pixelSize: 15; font.weight: Font.Bold; color: UiPalette.onSurface; Layout.bottomMargin: 6 }
                KitRow { badge: "♥"; text: "推荐给朋友"; subtitle: "觉得好用？分享给需要的人"; onClicked: about.recommend() }
                KitRow { objectName: "checkUpdateRow"; badge: "⇪"; text: "检查更新"; subtitle: "检查是否有新版本"; busy: about.checking; enabled: !about.checking; onClicked: about.checkUpdate() }
                KitRow { badge: "?"; text: "在线文档"; subtitle: "查看使用教程与帮助"; onClicked: about.openDocs() }
                KitRow { badge: "≡"; text: "更新日志"; subtitle: "查看版本更新记录"; onClicked: about.showChangelog() }
                KitRow { badge: "✉"; text: "意见反馈"; subtitle: "问题与建议"; onClicked: about.openFeedback() }
                KitRow { badge: "§"; text: "用户协议"; subtitle: "查看详细协议内容"; onClicked: about.openAgreement() }
                KitRow { badge: "⛨"; text: "隐私政策"; subtitle: "了解我们如何保护您的隐私"; onClicked: about.openPrivacy() }
                KitRow { objectName: "deleteAccountRow"; badge: "!"; badgeColor: "#FA704A"; text: "注销账号"; subtitle: "永久删除账号及所有数据"; onClicked: about.deleteAccount() }
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        visible: about.busy
        color: Qt.rgba(0, 0, 0, 0.54)
        MouseArea { anchors.fill: parent }
        BusyIndicator { anchors.centerIn: parent; running: parent.visible }
    }
}
