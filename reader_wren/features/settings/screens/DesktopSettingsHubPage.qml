import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wrenly.Ui
import Wrenly.Settings

// The body of the settings centre: a column of five tabs and the active tab's
// page in a navigator of its own, where the tab's pages push theirs. A second
// click on the active tab goes back to its first page. Escape anywhere in the
// centre closes the whole frame; pushed pages go back with their own buttons.
FocusScope {
    id: hub
    objectName: "settingsHub"
    property var request
    // 0 阅读与同步, 1 账号与云盘, 2 AI Agent 接入, 3 存储管理, 4 关于Wrenly.
    property int initialTab: 0
    property int activeTab: -1
    readonly property var tabs: [
        { label: "阅读与同步", icon: "tune", page: Qt.resolvedUrl("SettingsPage.qml"), properties: { showBack: false } },
        { label: "账号与云盘", icon: "cloud_sync", page: Qt.resolvedUrl("AccountAndCloudPane.qml"), properties: {} },
        { label: "AI Agent 接入", icon: "smart_toy", page: Qt.resolvedUrl("AgentAccessPage.qml"), properties: { showBack: false, inSettingsCentre: true } },
        { label: "存储管理", icon: "storage",
          page: "qrc:/qt/qml/Wrenly/Library/features/library/screens/StorageManagementPage.qml", properties: { showBack: false } },
        { label: "关于Wrenly", icon: "info",
          page: "qrc:/qt/qml/Morvik/Ui/src/ui/screens/AboutPage.qml", properties: { showBack: false } }
    ]
    readonly property string title: activeTab >= 0 ? tabs[activeTab].label : ""
    readonly property StackView navigator: content
    readonly property color ruleColor: Qt.rgba(AppTheme.outlineVariant.r, AppTheme.outlineVariant.g,
                                               AppTheme.outlineVariant.b, 0.65)

    function selectTab(tab) {
        if (tab === hub.activeTab) {
            if (content.depth > 1)
                content.pop(null)
            return
        }
        hub.activeTab = tab
        content.clear(StackView.Immediate)
        content.push(hub.tabs[tab].page, hub.tabs[tab].properties, StackView.Immediate)
    }

    function closeCentre() {
        const frame = hub.StackView.view ? hub.StackView.view.modalFrame : null
        if (frame)
            frame.close()
    }

    Component.onCompleted: selectTab(initialTab)
    focus: true

    // Pages of the tabs take Escape for their own way back; in the centre it
    // closes the centre, so it is caught before them. A sheet opened above
    // holds the focus and keeps its own Escape.
    Shortcut {
        sequences: [StandardKey.Cancel]
        enabled: hub.activeFocus
        onActivated: hub.closeCentre()
    }

    Rectangle {
        id: column
        objectName: "settingsHubTabs"
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
        width: 204
        color: AppTheme.dark ? "#141312" : "#F3F2EE"
        Rectangle {
            anchors { right: parent.right; top: parent.top; bottom: parent.bottom }
            width: 1
            color: hub.ruleColor
        }
        ColumnLayout {
            anchors { fill: parent; leftMargin: 10; rightMargin: 11; topMargin: 14; bottomMargin: 14 }
            spacing: 2
            Repeater {
                model: 4
                delegate: SettingsNavItem {
                    required property int index
                    objectName: "settingsTab" + index
                    Layout.fillWidth: true
                    iconName: hub.tabs[index].icon
                    label: hub.tabs[index].label
                    selected: hub.activeTab === index
                    onClicked: hub.selectTab(index)
                }
            }
            Item { Layout.fillHeight: true }
            Item {
                Layout.fillWidth: true
                implicitHeight: 16
                Rectangle { anchors.centerIn: parent; width: parent.width; height: 1; color: hub.ruleColor }
            }
            SettingsNavItem {
                objectName: "settingsTab4"
                Layout.fillWidth: true
                iconName: hub.tabs[4].icon
                label: hub.tabs[4].label
                selected: hub.activeTab === 4
                onClicked: hub.selectTab(4)
            }
        }
    }

    StackView {
        id: content
        objectName: "settingsHubNavigator"
        // Pages opened near a tab's page land here, inside the centre.
        readonly property bool hostsPages: true
        anchors { left: column.right; right: parent.right; top: parent.top; bottom: parent.bottom }
        clip: true
        focus: true
    }
}
