import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvik.Ui
import Wrenly.Ui
import Wrenly.Library
import Wrenly.Settings

// "设置": page turning, screen awake, the AI assistant, the look, and the data
// and sync rows. Pushed from the mine tab, or the first tab of the settings
// centre (`showBack: false`).
Page {
    id: page
    objectName: "SettingsPage"
    property var request
    property bool showBack: true
    readonly property SettingsScreenViewModel viewModel: settings
    readonly property color pageColor: AppTheme.dark ? "black" : "#F7F7F8"

    function close() {
        if (StackView.view)
            StackView.view.pop()
    }

    SettingsScreenViewModel {
        id: settings
        services: ScreenServices
        library: LibraryServices
    }
    Component.onCompleted: settings.load()

    focus: true
    Keys.onEscapePressed: event => {
        if (page.showBack)
            page.close()
        else
            event.accepted = false
    }
    background: Rectangle { color: page.pageColor }
    header: LibraryAppBar {
        title: "设置"
        boldTitle: true
        showBack: page.showBack
        color: page.pageColor
        onBackRequested: page.close()
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 12 + 32
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            y: 12
            width: parent.width
            spacing: 0

            SettingsGroup {
                title: "翻页"
                SettingsTile {
                    objectName: "scrollModeRow"
                    kind: SettingsTile.Switch
                    title: "上下翻页"
                    subtitle: "正文上下滚动阅读，关闭则左右翻页"
                    iconName: "swap_vert"
                    iconColor: "#4A90E2"
                    switchValue: settings.scrollReadingMode
                    switchHandler: function(value) { settings.setScrollReadingMode(value) }
                }
            }
            SettingsGroup {
                title: "阅读体验"
                SettingsTile {
                    objectName: "keepAwakeRow"
                    kind: SettingsTile.Switch
                    title: "屏幕常亮"
                    subtitle: "阅读时保持屏幕常亮，防止锁屏休眠"
                    iconName: "lightbulb"
                    iconColor: "#F5A623"
                    switchValue: settings.keepScreenAwake
                    switchHandler: function(value) { settings.setKeepScreenAwake(value) }
                }
            }
            SettingsGroup {
                title: "AI 辅助"
                SettingsTile {
                    objectName: "aiRow"
                    kind: SettingsTile.Navigation
                    title: "AI 辅助阅读"
                    subtitle: "选词释义、诗词典故与长句白话解读"
                    iconName: "sparkle"
                    iconColor: "#BC513B"
                    valueText: settings.aiStatus
                    tapHandler: function() { settings.openAiSettings() }
                }
            }
            SettingsGroup {
                title: "外观与通用"
                SettingsTile {
                    objectName: "themeRow"
                    kind: SettingsTile.Select
                    title: "主题外观"
                    iconName: "palette"
                    iconColor: "#BC513B"
                    valueText: settings.themeLabel
                    selectValue: settings.themeMode
                    selectItems: settings.themeChoices
                    selectHandler: function(value) { settings.setThemeMode(value) }
                }
                SettingsTile {
                    objectName: "shelfViewRow"
                    kind: SettingsTile.Select
                    title: "书架默认视图"
                    iconName: "grid_view"
                    iconColor: "#417505"
                    valueText: settings.shelfViewLabel
                    selectValue: settings.gridView
                    selectItems: settings.shelfViewChoices
                    selectHandler: function(value) { settings.setGridView(value) }
                }
            }
            SettingsGroup {
                title: "数据与同步"
                SyncStatusTile {}
                SettingsTile {
                    objectName: "autoSyncRow"
                    kind: SettingsTile.Switch
                    title: "自动同步"
                    subtitle: "有阅读行为、退出阅读页时自动同步到云盘"
                    iconName: "sync"
                    iconColor: "#4A90E2"
                    switchValue: settings.autoSync
                    switchHandler: settings.autoSyncReady ? function(value) { settings.setAutoSync(value) } : null
                }
                SettingsTile {
                    objectName: "bookFileBackupRow"
                    kind: SettingsTile.Switch
                    title: "备份书籍文件"
                    subtitle: "把书架书籍备份到云盘（单本限 100MB）；其他设备打开时按需下载"
                    iconName: "book_outlined"
                    iconColor: "#4A90E2"
                    switchValue: settings.bookFileBackup
                    switchHandler: settings.bookFileBackupReady ? function(value) { settings.setBookFileBackup(value) } : null
                }
                SettingsTile {
                    objectName: "exportRow"
                    kind: SettingsTile.Navigation
                    title: "导出划线与释义"
                    subtitle: "测试功能：全部划线、想法与 AI 释义对话导出为 Markdown 分享"
                    iconName: "share"
                    iconColor: "#4A90E2"
                    tapHandler: function() { settings.exportAllNotes() }
                }
            }
        }
    }
}
