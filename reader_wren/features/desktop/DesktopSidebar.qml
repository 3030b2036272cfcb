import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wrenly.Ui
import Wrenly.Shell

// The left column of the desktop workspace: the product's seal and name,
// import, the three sections and feedback, the sync capsule, and at the foot
// the settings centre, the light/dark switch and the account page. Unfolded
// 224 px wide with labels, folded 68 px with icons and tooltips. It owns no
// data: the shell gives it the active section and the folded flag and acts
// on its signals.
Rectangle {
    id: sidebar
    objectName: "desktopSidebar"

    property int section: DesktopWorkspaceState.Library
    property bool collapsed: false

    signal sectionChosen(int section)
    signal importRequested()
    signal feedbackRequested()
    signal settingsRequested(int tab)
    signal toggleRequested()

    readonly property color ruleColor: Qt.rgba(AppTheme.outlineVariant.r, AppTheme.outlineVariant.g,
                                               AppTheme.outlineVariant.b, 0.65)

    width: collapsed ? 68 : 224
    color: AppTheme.dark ? "#141312" : "#F3F2EE"

    DesktopSidebarViewModel {
        id: sidebarModel
        services: ScreenServices
        onConfigureRequested: sidebar.settingsRequested(DesktopSettingsHub.AccountAndCloud)
    }

    Rectangle {
        anchors { top: parent.top; bottom: parent.bottom; right: parent.right }
        width: 1
        color: sidebar.ruleColor
    }

    ColumnLayout {
        anchors { fill: parent; rightMargin: 1 }
        spacing: 0

        // Head: the seal (folded: a button that unfolds) or seal, name and fold button.
        Item {
            Layout.fillWidth: true
            implicitHeight: 28 + 16 + 12
            AbstractButton {
                visible: sidebar.collapsed
                anchors { top: parent.top; topMargin: 16; horizontalCenter: parent.horizontalCenter }
                width: 36
                height: 36
                hoverEnabled: true
                focusPolicy: Qt.NoFocus
                ToolTip.visible: hovered
                ToolTip.text: "展开侧边栏 (Ctrl+\\)"
                Accessible.name: "展开侧边栏"
                background: Rectangle {
                    radius: 8
                    color: AppTheme.onSurface
                    opacity: parent.hovered ? 0.05 : 0
                }
                contentItem: Item {
                    AppIcon {
                        anchors.centerIn: parent
                        name: "app_icon"
                        tinted: false
                        size: 28
                    }
                }
                onClicked: sidebar.toggleRequested()
            }
            RowLayout {
                visible: !sidebar.collapsed
                anchors { left: parent.left; right: parent.right; top: parent.top; leftMargin: 16; rightMargin: 10; topMargin: 12 }
                height: 36
                spacing: 10
                AppIcon {
                    name: "app_icon"
                    tinted: false
                    size: 28
                }
                Text {
                    Layout.fillWidth: true
                    text: "Wrenly"
                    font.pixelSize: 16
                    font.weight: Font.Bold
                    font.letterSpacing: 0.5
                    color: AppTheme.onSurface
                    elide: Text.ElideRight
                }
                SidebarIconButton {
                    implicitWidth: 28
                    implicitHeight: 28
                    iconName: "chevron_left"
                    tip: "收起侧边栏 (Ctrl+\\)"
                    onClicked: sidebar.toggleRequested()
                }
            }
        }

        // Import.
        AbstractButton {
            id: importButton
            objectName: "sidebarImport"
            Layout.fillWidth: !sidebar.collapsed
            Layout.alignment: Qt.AlignHCenter
            Layout.leftMargin: sidebar.collapsed ? 0 : 14
            Layout.rightMargin: sidebar.collapsed ? 0 : 14
            Layout.topMargin: 4
            Layout.bottomMargin: 4
            implicitWidth: 42
            implicitHeight: sidebar.collapsed ? 40 : 38
            hoverEnabled: true
            focusPolicy: Qt.NoFocus
            Accessible.name: "导入书籍"
            ToolTip.visible: sidebar.collapsed && hovered
            ToolTip.text: "导入书籍 (Ctrl+O)"
            background: Rectangle {
                radius: 10
                color: AppTheme.primary
                Rectangle {
                    anchors.fill: parent
                    radius: parent.radius
                    color: "white"
                    opacity: importButton.pressed ? 0.16 : importButton.hovered ? 0.08 : 0
                }
            }
            contentItem: Item {
                AppIcon {
                    visible: sidebar.collapsed
                    anchors.centerIn: parent
                    name: "add"
                    size: 20
                    color: AppTheme.onPrimary
                }
                RowLayout {
                    visible: !sidebar.collapsed
                    anchors { fill: parent; leftMargin: 12; rightMargin: 12 }
                    spacing: 8
                    AppIcon { name: "add"; size: 18; color: AppTheme.onPrimary }
                    Text {
                        text: "导入书籍"
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        color: AppTheme.onPrimary
                    }
                    Item { Layout.fillWidth: true }
                    Text {
                        text: "Ctrl+O"
                        font.pixelSize: 11
                        color: Qt.rgba(1, 1, 1, 0.78)
                    }
                }
            }
            onClicked: sidebar.importRequested()
        }

        Item { implicitHeight: 12 }

        // Sections and feedback.
        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 10
            Layout.rightMargin: 10
            spacing: 2
            Repeater {
                model: [
                    { label: "书架", icon: "book", section: DesktopWorkspaceState.Library },
                    { label: "笔记", icon: "chat", section: DesktopWorkspaceState.Notebook },
                    { label: "阅读印记", icon: "trending", section: DesktopWorkspaceState.Stats },
                    { label: "意见反馈", icon: "feedback", section: -1 }
                ]
                delegate: SidebarNavItem {
                    required property var modelData
                    objectName: "sidebarEntry_" + modelData.label
                    Layout.fillWidth: true
                    label: modelData.label
                    iconName: modelData.icon + "_outlined"
                    selectedIconName: modelData.icon + "_filled"
                    collapsed: sidebar.collapsed
                    selected: modelData.section === sidebar.section
                    onClicked: modelData.section < 0 ? sidebar.feedbackRequested() : sidebar.sectionChosen(modelData.section)
                }
            }
        }

        Item { Layout.fillHeight: true }

        DesktopSyncCapsule {
            Layout.fillWidth: true
            Layout.leftMargin: sidebar.collapsed ? 10 : 12
            Layout.rightMargin: sidebar.collapsed ? 10 : 12
            compact: sidebar.collapsed
            model: sidebarModel
        }

        Item { implicitHeight: 8 }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: sidebar.ruleColor
        }

        // Foot: settings, light/dark, account.
        ColumnLayout {
            visible: sidebar.collapsed
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            spacing: 4
            SidebarIconButton {
                iconName: "settings_outlined"
                iconSize: 19
                tip: "设置 (Ctrl+,)"
                onClicked: sidebar.settingsRequested(DesktopSettingsHub.Preferences)
            }
            ThemeQuickToggle { model: sidebarModel }
        }
        RowLayout {
            visible: !sidebar.collapsed
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            spacing: 2
            AbstractButton {
                id: settingsButton
                implicitHeight: 32
                implicitWidth: settingsRow.implicitWidth + 16
                hoverEnabled: true
                focusPolicy: Qt.NoFocus
                Accessible.name: "设置"
                background: Rectangle {
                    radius: 8
                    color: AppTheme.onSurface
                    opacity: settingsButton.pressed ? 0.1 : settingsButton.hovered ? 0.05 : 0
                }
                contentItem: Item {
                    RowLayout {
                        id: settingsRow
                        anchors.centerIn: parent
                        spacing: 6
                        AppIcon { name: "settings_outlined"; size: 17; color: AppTheme.onSurfaceVariant }
                        Text { text: "设置"; font.pixelSize: 13; color: AppTheme.onSurface }
                    }
                }
                onClicked: sidebar.settingsRequested(DesktopSettingsHub.Preferences)
            }
            Item { Layout.fillWidth: true }
            ThemeQuickToggle { model: sidebarModel }
            SidebarIconButton {
                iconName: "person_outlined"
                iconSize: 19
                tip: "账号与云盘"
                onClicked: sidebar.settingsRequested(DesktopSettingsHub.AccountAndCloud)
            }
        }
    }
}
