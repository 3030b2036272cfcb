import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvik.Ui

// The account page: who is signed in (or "登录"), the way to the details,
// and a refresh of the remote configuration.
KitPage {
    id: page
    pageTitle: "账号与权益"

    AccountViewModel { id: account; near: page }

    barActions: [
        ToolButton {
            text: account.refreshing ? "…" : "⟳"
            enabled: !account.refreshing
            font.pixelSize: 18
            ToolTip.visible: hovered
            ToolTip.text: "刷新"
            onClicked: account.refresh()
        }
    ]

    BusyIndicator { anchors.centerIn: parent; visible: account.state === "loading"; running: visible }
    ColumnLayout {
        anchors.centerIn: parent
        visible: account.state === "error"
        Text { text: "加载失败"; font.pixelSize: 15; color: UiPalette.secondaryText; Layout.alignment: Qt.AlignHCenter }
        BoomButton { look: BoomButton.Plain; text: "重试"; Layout.alignment: Qt.AlignHCenter; onClicked: account.retry() }
    }
    ColumnLayout {
        visible: account.state === "data"
        x: Math.max(20, (page.width - width) / 2)
        y: 12
        width: Math.min(560, page.width - 40)
        KitCard {
            objectName: "accountHeader"
            visible: !account.loggedIn
            RowLayout {
                spacing: 14
                Rectangle {
                    width: 56; height: 56; radius: 28; color: Qt.rgba(0.5, 0.5, 0.5, 0.15)
                    Text { anchors.centerIn: parent; text: "👤"; font.pixelSize: 24; color: UiPalette.secondaryText }
                }
                Text { Layout.fillWidth: true; text: "未登录"; font.pixelSize: 17; font.weight: Font.DemiBold; color: UiPalette.onSurface }
                ActionButton { objectName: "accountLoginButton"; implicitWidth: 84; implicitHeight: 38; text: "登录"; onClicked: account.login() }
            }
        }
        Rectangle {
            visible: account.loggedIn
            Layout.fillWidth: true
            implicitHeight: 92
            radius: 16
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: UiPalette.primary }
                GradientStop { position: 1; color: Qt.darker(UiPalette.primary, 1.35) }
            }
            MouseArea { anchors.fill: parent; onClicked: account.openDetails() }
            RowLayout {
                anchors.fill: parent
                anchors.margins: 18
                spacing: 14
                MorvikAvatar { radius: 27; letter: account.letter; foreground: "white"; background: Qt.rgba(1, 1, 1, 0.18) }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text { Layout.fillWidth: true; text: account.displayName; font.pixelSize: 17; font.weight: Font.Bold; color: "white"; elide: Text.ElideRight }
                    Text { Layout.fillWidth: true; text: account.email; font.pixelSize: 13; color: Qt.rgba(1, 1, 1, 0.75); elide: Text.ElideRight }
                }
                ToolButton {
                    objectName: "accountDetailsChevron"
                    text: "›"
                    font.pixelSize: 24
                    Accessible.name: "账号详情"
                    // The Material style draws a tool button in the theme's
                    // text colour, near-black on this red; the card wants white.
                    contentItem: Text {
                        text: "›"
                        font.pixelSize: 24
                        color: "white"
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    ToolTip.visible: hovered
                    ToolTip.text: "账号详情"
                    onClicked: account.openDetails()
                }
            }
        }
    }
}
