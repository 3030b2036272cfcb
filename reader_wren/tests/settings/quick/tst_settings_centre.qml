import QtQuick
import QtQuick.Controls
import QtTest
import Morvik.Ui
import Wrenly.Shell

TestCase {
    id: testCase
    name: "SettingsCentreQuickTest"
    width: 1280
    height: 820
    visible: true
    when: windowShown

    DialogHost { id: dialogHost }

    Component {
        id: shellComponent
        DesktopWorkspaceShell {
            width: testCase.width
            height: testCase.height
        }
    }

    function openCentre() {
        const shell = createTemporaryObject(shellComponent, testCase)
        shell.forceActiveFocus()
        keyClick(Qt.Key_Comma, Qt.ControlModifier)
        tryVerify(function() { const f = findChild(dialogHost, "DesktopModalFrame"); return f !== null && f.opened })
        const frame = findChild(dialogHost, "DesktopModalFrame")
        compare(frame.title, "设置中心")
        let hub = null
        tryVerify(function() { hub = findChild(frame.contentItem, "settingsHub"); return hub !== null })
        return hub
    }

    function shownPage(hub) {
        return hub.navigator.currentItem ? hub.navigator.currentItem.objectName : ""
    }

    function clickTab(hub, index) {
        mouseClick(findChild(hub, "settingsTab" + index))
    }

    function test_tabsSwitchSecondClickPopsAndEscapeCloses() {
        const hub = openCentre()
        compare(hub.title, "阅读与同步")
        tryCompare(hub.navigator, "depth", 1)
        compare(shownPage(hub), "SettingsPage")

        clickTab(hub, 2)
        compare(hub.title, "AI Agent 接入")
        tryVerify(function() { return shownPage(hub) === "AgentAccessPage" })
        clickTab(hub, 4)
        compare(hub.title, "关于Wrenly")
        clickTab(hub, 1)
        tryVerify(function() { return shownPage(hub) === "AccountAndCloudPane" })

        // A page the tab opens lands inside the centre; a second click on
        // the active tab goes back to the tab's own page.
        UiHost.push("qrc:/qt/qml/Wrenly/Library/features/library/screens/StorageManagementPage.qml", {}, null,
                    hub.navigator.currentItem)
        tryCompare(hub.navigator, "depth", 2)
        clickTab(hub, 1)
        tryCompare(hub.navigator, "depth", 1)
        compare(shownPage(hub), "AccountAndCloudPane")
        verify(findChild(hub, "settingsTab1").selected)

        // Escape closes the whole centre, even over a pushed page.
        UiHost.push("qrc:/qt/qml/Wrenly/Library/features/library/screens/StorageManagementPage.qml", {}, null,
                    hub.navigator.currentItem)
        tryCompare(hub.navigator, "depth", 2)
        tryVerify(function() { return hub.activeFocus })
        keyClick(Qt.Key_Escape)
        tryVerify(function() { return findChild(dialogHost, "DesktopModalFrame") === null })
    }

    function test_preferencesRowsReadTheSettings() {
        const hub = openCentre()
        tryVerify(function() { return shownPage(hub) === "SettingsPage" })
        const page = hub.navigator.currentItem
        compare(findChild(page, "themeRow").valueText, page.viewModel.themeLabel)
        compare(findChild(page, "aiRow").valueText, "未配置")
        // Without the reader's sync the book file switch never pretends a value.
        verify(findChild(page, "bookFileBackupRow").switchHandler === null)
        keyClick(Qt.Key_Escape)
        tryVerify(function() { return findChild(dialogHost, "DesktopModalFrame") === null })
    }
}
