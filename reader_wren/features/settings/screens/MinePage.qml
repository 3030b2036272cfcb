import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Morvik.Ui
import Wrenly.Ui
import Wrenly.Library
import Wrenly.Settings

// The mine tab ("我的") of narrow windows: the account, the reading card and
// the entries to everything of the user's own. It writes nothing itself.
Page {
    id: page
    objectName: "MinePage"
    readonly property MineScreenViewModel viewModel: mine
    readonly property bool dark: AppTheme.dark
    readonly property color pageColor: dark ? "black" : "#F7F7F8"
    readonly property color textColor: dark ? "white" : "#171717"
    readonly property color secondaryColor: dark ? "#8E8E93" : "#5D6360"
    readonly property string screens: "qrc:/qt/qml/Morvik/Ui/src/ui/screens/"

    function refresh() { mine.refresh() }

    MineScreenViewModel {
        id: mine
        services: ScreenServices
        library: LibraryServices
    }
    Component.onCompleted: mine.refresh()

    background: Rectangle { color: page.pageColor }
    header: LibraryAppBar {
        title: "我的"
        boldTitle: true
        showBack: false
        color: page.pageColor
        CampaignCenterIcon {}
        ToolButton {
            objectName: "mineSettingsButton"
            implicitWidth: 40
            implicitHeight: 40
            ToolTip.visible: hovered
            ToolTip.text: "设置"
            Accessible.name: "设置"
            onClicked: mine.openAndRefresh(Qt.resolvedUrl("SettingsPage.qml"), page)
            contentItem: Item {
                AppIcon { anchors.centerIn: parent; name: "settings_outlined"; size: 22; color: AppTheme.onSurface }
            }
        }
    }

    component Figure: ColumnLayout {
        property string value
        property string unit
        property string label
        property color valueColor: page.textColor
        spacing: 4
        Row {
            Layout.alignment: Qt.AlignHCenter
            spacing: 2
            Text { text: value; font.pixelSize: 24; font.weight: Font.Bold; color: valueColor }
            Text { anchors.baseline: parent.children[0].baseline; text: unit; font.pixelSize: 12; color: page.secondaryColor }
        }
        Text { Layout.alignment: Qt.AlignHCenter; text: label; font.pixelSize: 12; color: page.secondaryColor }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 40
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            y: 8
            width: parent.width
            spacing: 16

            AccountHeaderCard {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
            }

            AbstractButton {
                id: statsCard
                objectName: "mineStatsCard"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.bottomMargin: 4
                implicitHeight: statsColumn.implicitHeight
                hoverEnabled: true
                onClicked: mine.openAndRefresh("qrc:/qt/qml/Wrenly/Shell/ui/qml/ReadingStatsScreen.qml", page)
                Accessible.name: "阅读印记"
                background: Item {
                    RectangularGlow {
                        visible: !page.dark
                        anchors.fill: statsFrame
                        anchors.topMargin: 2
                        anchors.bottomMargin: -2
                        glowRadius: 8
                        cornerRadius: 14 + glowRadius
                        color: Qt.rgba(0, 0, 0, 0.05)
                    }
                    Rectangle {
                        id: statsFrame
                        anchors.fill: parent
                        radius: 14
                        color: page.dark ? "#161616" : "white"
                        border.width: 0.8
                        border.color: page.dark ? Qt.rgba(1, 1, 1, 0.06) : Qt.rgba(0, 0, 0, 0.05)
                    }
                }
                contentItem: ColumnLayout {
                    id: statsColumn
                    spacing: 16
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.leftMargin: 16
                        Layout.rightMargin: 12
                        Layout.topMargin: 16
                        spacing: 8
                        Rectangle { implicitWidth: 6; implicitHeight: 6; radius: 3; color: AppTheme.primary }
                        Text { Layout.fillWidth: true; text: "阅读印记"; font.pixelSize: 14; font.weight: Font.DemiBold; color: page.textColor }
                        Text { text: "印记详情"; font.pixelSize: 12; color: page.secondaryColor }
                        AppIcon { name: "chevron_right"; size: 16; color: page.secondaryColor }
                    }
                    Row {
                        id: figures
                        Layout.fillWidth: true
                        Layout.bottomMargin: 16
                        Figure {
                            objectName: "streakFigure"
                            width: figures.width / 3
                            value: String(mine.streakDays)
                            unit: "天"
                            label: "连续阅读"
                            valueColor: mine.streakDays >= 1 ? AppTheme.primary : page.textColor
                        }
                        Figure {
                            objectName: "hoursFigure"
                            width: figures.width / 3
                            value: mine.hoursText
                            unit: "时"
                            label: "累积时长"
                        }
                        Figure {
                            objectName: "marksFigure"
                            width: figures.width / 3
                            value: String(mine.marksCount)
                            unit: "条"
                            label: "划线想法"
                        }
                    }
                }
            }

            SettingsGroup {
                title: "功能入口"
                CloudSyncEntryTile {
                    title: "云盘同步"
                }
                SyncStatusTile {
                    title: "立即同步"
                    iconName: "sync"
                    tapAction: function() { mine.syncNow() }
                }
                SettingsTile {
                    objectName: "agentRow"
                    kind: SettingsTile.Navigation
                    title: "AI Agent 接入"
                    subtitle: "让 AI 助手读你的读书数据，写日报周报"
                    iconName: "smart_toy"
                    iconColor: "#BC513B"
                    tapHandler: function() { UiHost.push(Qt.resolvedUrl("AgentAccessPage.qml"), {}, null, page) }
                }
                SettingsTile {
                    objectName: "storageRow"
                    kind: SettingsTile.Navigation
                    title: "存储管理"
                    subtitle: "查看书籍沙盒占用及清理临时阅读缓存"
                    iconName: "storage"
                    iconColor: "#7B7D82"
                    tapHandler: function() {
                        UiHost.push("qrc:/qt/qml/Wrenly/Library/features/library/screens/StorageManagementPage.qml", {}, null, page)
                    }
                }
            }
            SettingsGroup {
                title: "关于"
                SettingsTile {
                    objectName: "feedbackRow"
                    kind: SettingsTile.Navigation
                    title: "意见反馈"
                    iconName: "feedback_outlined"
                    iconColor: "#BC513B"
                    tapHandler: function() { UiHost.push(page.screens + "FeedbackPage.qml", {}, null, page) }
                }
                SettingsTile {
                    objectName: "aboutRow"
                    kind: SettingsTile.Navigation
                    title: "关于Wrenly"
                    subtitle: "版本更新与开发故事"
                    iconName: "info"
                    iconColor: "#BC513B"
                    valueText: mine.versionText
                    tapHandler: function() { UiHost.push(page.screens + "AboutPage.qml", {}, null, page) }
                }
            }
        }
    }
}
