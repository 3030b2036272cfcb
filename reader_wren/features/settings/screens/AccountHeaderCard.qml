import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Morvik.Ui
import Wrenly.Ui

// The account row on top of the mine tab and of the settings centre's
// account pane: who is signed in, or an invitation to sign in. A tap opens
// the kit's account page, which also handles login and registration.
AbstractButton {
    id: card
    objectName: "AccountHeaderCard"
    readonly property bool dark: AppTheme.dark
    readonly property bool signedIn: account.state === "data" && account.loggedIn

    AccountViewModel { id: account; near: card }

    implicitHeight: 76
    hoverEnabled: true
    onClicked: UiHost.push("qrc:/qt/qml/Morvik/Ui/src/ui/screens/AccountPage.qml", {}, null, card)
    Accessible.name: titleText.text

    background: Item {
        RectangularGlow {
            visible: !card.dark
            anchors.fill: frame
            anchors.topMargin: 2
            anchors.bottomMargin: -2
            glowRadius: 8
            cornerRadius: 14 + glowRadius
            color: Qt.rgba(0, 0, 0, 0.05)
        }
        Rectangle {
            id: frame
            anchors.fill: parent
            radius: 14
            color: card.dark ? "#161616" : "white"
            border.width: 0.8
            border.color: card.dark ? Qt.rgba(1, 1, 1, 0.06) : Qt.rgba(0, 0, 0, 0.05)
            Rectangle {
                anchors.fill: parent
                radius: parent.radius
                color: AppTheme.onSurface
                opacity: card.pressed ? 0.06 : card.hovered ? 0.03 : 0
            }
        }
    }

    contentItem: RowLayout {
        spacing: 14
        Rectangle {
            Layout.leftMargin: 16
            implicitWidth: 44
            implicitHeight: 44
            radius: 10
            color: "#BC513B"
            Text {
                anchors.centerIn: parent
                text: "书"
                font.family: "SourceHanSerif"
                font.pixelSize: 22
                color: "white"
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3
            Text {
                id: titleText
                objectName: "accountCardTitle"
                Layout.fillWidth: true
                text: card.signedIn ? account.email : "登录 / 注册"
                font.pixelSize: 16
                font.weight: Font.Bold
                color: card.dark ? "#E5E5E5" : "#2C2C2E"
                elide: Text.ElideRight
            }
            Text {
                Layout.fillWidth: true
                text: !card.signedIn ? "登录后，云盘配置跟随账号，换台电脑也不用重填"
                                     : account.email !== "" ? "书籍与数据存在你自己的设备里" : "已登录"
                font.pixelSize: 12
                color: card.dark ? "#9A9A9E" : "#6E6E73"
                elide: Text.ElideRight
            }
        }
        AppIcon {
            Layout.rightMargin: 16
            name: "chevron_right"
            size: 20
            color: card.dark ? "#9A9A9E" : "#6E6E73"
            opacity: 0.7
        }
    }
}
