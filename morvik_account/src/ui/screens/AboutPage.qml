import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvik.Ui

// About the app: the app card, the maker and the ways to reach them, the
// maker's other apps, the principles, the version and account actions, and
// the copyright line.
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
                objectName: "aboutAppCard"
                spacing: 6
                Item {
                    Layout.alignment: Qt.AlignHCenter
                    implicitWidth: 96; implicitHeight: 96
                    Image {
                        id: appIcon
                        anchors.fill: parent
                        source: about.iconSource
                        sourceSize: Qt.size(192, 192)
                        fillMode: Image.PreserveAspectFit
                        visible: status === Image.Ready
                        layer.enabled: true
                    }
                    Rectangle {
                        anchors.fill: parent
                        visible: appIcon.status !== Image.Ready
                        radius: 22
                        color: "#BC513B"
                        Text { anchors.centerIn: parent; text: "⛨"; font.pixelSize: 48; color: "white" }
                    }
                }
                Text { Layout.alignment: Qt.AlignHCenter; text: about.appName; font.pixelSize: 26; font.weight: Font.ExtraBold; font.family: "monospace"; font.letterSpacing: 2; color: UiPalette.onSurface }
                Text { Layout.alignment: Qt.AlignHCenter; Layout.fillWidth: true; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.Wrap; text: about.slogan; font.pixelSize: 14; color: UiPalette.secondaryText }
                Text { objectName: "aboutVersion"; visible: about.versionText !== ""; Layout.alignment: Qt.AlignHCenter; text: about.versionText; font.family: "monospace"; font.pixelSize: 13; color: UiPalette.secondaryText }
                Rectangle {
                    objectName: "aboutTagline"
                    visible: about.tagline !== ""
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 4
                    Layout.maximumWidth: parent.width
                    radius: 999
                    color: Qt.rgba(UiPalette.primary.r, UiPalette.primary.g, UiPalette.primary.b, 0.10)
                    implicitWidth: taglineRow.implicitWidth + 24
                    implicitHeight: 30
                    RowLayout {
                        id: taglineRow
                        anchors.centerIn: parent
                        width: Math.min(implicitWidth, parent.width - 24)
                        spacing: 6
                        // A small padlock: its shackle over its body.
                        Item {
                            implicitWidth: 10; implicitHeight: 13
                            Rectangle { x: 1.5; y: 0; width: 7; height: 8; radius: 3.5; color: "transparent"; border.width: 1.5; border.color: UiPalette.primary }
                            Rectangle { x: 0; y: 5; width: 10; height: 8; radius: 2; color: UiPalette.primary }
                        }
                        Text { Layout.fillWidth: true; text: about.tagline; font.pixelSize: 12; font.weight: Font.Medium; color: UiPalette.primary; elide: Text.ElideRight; maximumLineCount: 1 }
                    }
                }
            }

            KitCard {
                objectName: "aboutMakerCard"
                RowLayout {
                    spacing: 12
                    Rectangle {
                        implicitWidth: 52; implicitHeight: 52; radius: 26
                        color: Qt.rgba(UiPalette.primary.r, UiPalette.primary.g, UiPalette.primary.b, 0.14)
                        clip: true
                        Text {
                            anchors.centerIn: parent
                            visible: avatar.status !== Image.Ready
                            text: (about.maker.name || "").charAt(0)
                            font.pixelSize: 22; font.weight: Font.Bold; color: UiPalette.primary
                        }
                        Image { id: avatar; anchors.fill: parent; source: about.maker.avatar || ""; fillMode: Image.PreserveAspectCrop; asynchronous: true; visible: status === Image.Ready }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Text { text: about.maker.producedBy || ""; font.pixelSize: 12; color: UiPalette.secondaryText }
                        Text { Layout.fillWidth: true; text: about.maker.name || ""; font.pixelSize: 17; font.weight: Font.Bold; color: UiPalette.onSurface; elide: Text.ElideRight }
                        Text { Layout.fillWidth: true; text: [about.maker.role, about.maker.company].filter(t => t).join(" · "); font.pixelSize: 12; color: UiPalette.secondaryText; elide: Text.ElideRight }
                    }
                    RoundButton {
                        visible: (about.maker.home || "") !== ""
                        implicitWidth: 36; implicitHeight: 36
                        flat: true
                        text: "↗"
                        font.pixelSize: 16
                        Accessible.name: "主页"
                        ToolTip.visible: hovered
                        ToolTip.text: "主页"
                        onClicked: about.openLink(about.maker.home)
                    }
                }
                Text { visible: (about.maker.bio || "") !== ""; Layout.fillWidth: true; text: about.maker.bio || ""; font.pixelSize: 13; lineHeight: 1.4; wrapMode: Text.Wrap; color: UiPalette.secondaryText }
            }

            KitCard {
                objectName: "aboutFollowCard"
                Text { text: "关注我"; font.pixelSize: 15; font.weight: Font.Bold; color: UiPalette.onSurface }
                Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: UiPalette.dark ? Qt.rgba(1, 1, 1, 0.08) : Qt.rgba(0, 0, 0, 0.06) }
                GridLayout {
                    Layout.fillWidth: true
                    columns: 2
                    rowSpacing: 8
                    columnSpacing: 8
                    Repeater {
                        model: about.contacts
                        AbstractButton {
                            id: cell
                            required property var modelData
                            required property int index
                            objectName: "aboutContact" + index
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            implicitHeight: 60
                            hoverEnabled: true
                            Accessible.name: modelData.title
                            background: Rectangle {
                                radius: 12
                                color: cell.hovered ? Qt.rgba(0.5, 0.5, 0.5, 0.12) : (UiPalette.dark ? Qt.rgba(1, 1, 1, 0.04) : "#F6F6F7")
                            }
                            contentItem: RowLayout {
                                spacing: 10
                                Rectangle {
                                    Layout.leftMargin: 10
                                    implicitWidth: 34; implicitHeight: 34; radius: 17
                                    color: cell.modelData.color
                                    Text { anchors.centerIn: parent; text: cell.modelData.badge; font.pixelSize: 15; font.weight: Font.Bold; color: "white" }
                                }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    Layout.rightMargin: 8
                                    spacing: 2
                                    Text { Layout.fillWidth: true; text: cell.modelData.title; font.pixelSize: 14; font.weight: Font.DemiBold; color: UiPalette.onSurface; elide: Text.ElideRight }
                                    Text { Layout.fillWidth: true; visible: text !== ""; text: cell.modelData.subtitle; font.pixelSize: 12; color: UiPalette.secondaryText; elide: Text.ElideRight; maximumLineCount: 1 }
                                }
                            }
                            onClicked: about.openContact(index)
                        }
                    }
                }
            }

            KitCard {
                objectName: "aboutAppsCard"
                RowLayout {
                    Text { Layout.fillWidth: true; text: "Morvik的作品"; font.pixelSize: 15; font.weight: Font.Bold; color: UiPalette.onSurface }
                    AbstractButton {
                        id: expand
                        objectName: "aboutAppsExpand"
                        hoverEnabled: true
                        implicitHeight: 28
                        implicitWidth: expandRow.implicitWidth + 20
                        background: Rectangle { radius: 14; color: Qt.rgba(0.5, 0.5, 0.5, expand.hovered ? 0.18 : 0.10) }
                        contentItem: Item {
                            Row {
                                id: expandRow
                                anchors.centerIn: parent
                                spacing: 4
                                Text { text: page.appsExpanded ? "收起" : "展开"; font.pixelSize: 12; color: UiPalette.secondaryText }
                                Text {
                                    text: "⌄"; font.pixelSize: 12; color: UiPalette.secondaryText
                                    rotation: page.appsExpanded ? 180 : 0
                                    Behavior on rotation { NumberAnimation { duration: 250 } }
                                }
                            }
                        }
                        onClicked: page.appsExpanded = !page.appsExpanded
                    }
                }
                Text { visible: about.otherApps.length === 0; Layout.alignment: Qt.AlignHCenter; text: "更多作品在路上"; font.pixelSize: 13; color: UiPalette.secondaryText }
                ListView {
                    visible: !page.appsExpanded && about.otherApps.length > 0
                    Layout.fillWidth: true
                    implicitHeight: 144
                    orientation: ListView.Horizontal
                    spacing: 16
                    clip: true
                    model: about.otherApps
                    delegate: AbstractButton {
                        id: chip
                        required property var modelData
                        width: 116
                        height: 144
                        hoverEnabled: true
                        background: Rectangle { radius: 12; color: chip.hovered ? Qt.rgba(0.5, 0.5, 0.5, 0.08) : "transparent" }
                        contentItem: ColumnLayout {
                            spacing: 6
                            RecommendedAppIcon { Layout.alignment: Qt.AlignHCenter; Layout.topMargin: 10; size: 44; radius: 11; source: chip.modelData.icon }
                            Text { Layout.fillWidth: true; horizontalAlignment: Text.AlignHCenter; text: chip.modelData.name; font.pixelSize: 13; font.weight: Font.Bold; color: UiPalette.onSurface; elide: Text.ElideRight; maximumLineCount: 1 }
                            Text { Layout.fillWidth: true; visible: text !== ""; horizontalAlignment: Text.AlignHCenter; text: chip.modelData.desc; font.pixelSize: 11; color: UiPalette.secondaryText; wrapMode: Text.Wrap; elide: Text.ElideRight; maximumLineCount: 2 }
                            Item { Layout.fillHeight: true }
                        }
                        onClicked: about.openLink(modelData.link)
                    }
                }
                Repeater {
                    model: page.appsExpanded ? about.otherApps : []
                    ColumnLayout {
                        id: appRow
                        required property var modelData
                        required property int index
                        Layout.fillWidth: true
                        spacing: 0
                        Rectangle { visible: appRow.index > 0; Layout.fillWidth: true; Layout.leftMargin: 75; implicitHeight: 1; color: UiPalette.dark ? Qt.rgba(1, 1, 1, 0.08) : Qt.rgba(0, 0, 0, 0.06) }
                        AbstractButton {
                            id: rowButton
                            Layout.fillWidth: true
                            implicitHeight: 64
                            hoverEnabled: true
                            background: Rectangle { radius: 10; color: rowButton.hovered ? Qt.rgba(0.5, 0.5, 0.5, 0.08) : "transparent" }
                            contentItem: RowLayout {
                                spacing: 14
                                RecommendedAppIcon { Layout.leftMargin: 8; size: 46; radius: 12; source: appRow.modelData.icon }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 2
                                    Text { Layout.fillWidth: true; text: appRow.modelData.name; font.pixelSize: 15; font.weight: Font.Bold; color: UiPalette.onSurface; elide: Text.ElideRight }
                                    Text { Layout.fillWidth: true; visible: text !== ""; text: appRow.modelData.desc; font.pixelSize: 12; color: UiPalette.secondaryText; elide: Text.ElideRight; maximumLineCount: 1 }
                                }
                                Text { text: "›"; font.pixelSize: 20; color: UiPalette.secondaryText }
                            }
                            onClicked: about.openLink(appRow.modelData.link)
                        }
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
                KitRow { objectName: "recommendRow"; badge: "♥"; text: "推荐给朋友"; subtitle: "觉得好用？分享给需要的人"; onClicked: about.recommend() }
                KitRow { objectName: "checkUpdateRow"; badge: "⇪"; text: "检查更新"; subtitle: "检查是否有新版本"; busy: about.checking; enabled: !about.checking; onClicked: about.checkUpdate() }
                KitRow { badge: "?"; text: "在线文档"; subtitle: "查看使用教程与帮助"; onClicked: about.openDocs() }
                KitRow { badge: "≡"; text: "更新日志"; subtitle: "查看版本更新记录"; onClicked: about.showChangelog() }
                KitRow { badge: "§"; text: "用户协议"; subtitle: "查看详细协议内容"; onClicked: about.openAgreement() }
                KitRow { badge: "⛨"; text: "隐私政策"; subtitle: "了解我们如何保护您的隐私"; onClicked: about.openPrivacy() }
                KitRow { objectName: "deleteAccountRow"; badge: "!"; badgeColor: "#FA704A"; text: "注销账号"; subtitle: "永久删除账号及所有数据"; onClicked: about.deleteAccount() }
            }

            Text {
                objectName: "aboutFooter"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 4
                text: about.footer
                font.pixelSize: 11
                color: UiPalette.secondaryText
                opacity: 0.8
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
