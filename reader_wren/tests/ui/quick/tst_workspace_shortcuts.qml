import QtQuick
import QtQuick.Controls
import QtTest
import Morvik.Ui
import Wrenly.Shell

TestCase {
    id: testCase
    name: "WorkspaceShortcutsQuickTest"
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
    Component {
        id: spyComponent
        SignalSpy {}
    }
    Component {
        id: fieldComponent
        TextField { width: 200 }
    }

    function makeShell() {
        const shell = createTemporaryObject(shellComponent, testCase)
        shell.forceActiveFocus()
        verify(shell.activeFocus)
        return shell
    }

    function closeFrame(kind) {
        const view = findChild(dialogHost, kind)
        view.close()
        tryVerify(function() { return findChild(dialogHost, kind) === null })
    }

    function test_sectionsSwitchAndReselectReloads() {
        const shell = makeShell()
        const library = findChild(shell, "LibraryScreen")
        const workspace = shell.viewModel.workspace
        // Sections not shown yet are not made: start-up reads nothing for them.
        compare(findChild(shell, "NotebookScreen"), null)
        compare(findChild(shell, "stats_0"), null)

        keyClick(Qt.Key_2, Qt.ControlModifier)
        compare(workspace.section, DesktopWorkspaceState.Notebook)
        const notebook = findChild(shell, "NotebookScreen")
        verify(notebook.visible)
        verify(!library.visible)
        compare(notebook.refreshCount, 1)
        keyClick(Qt.Key_2, Qt.ControlModifier)
        compare(notebook.refreshCount, 2)

        keyClick(Qt.Key_3, Qt.ControlModifier)
        compare(workspace.section, DesktopWorkspaceState.Stats)
        tryVerify(function() { return findChild(shell, "stats_1") !== null })
        keyClick(Qt.Key_3, Qt.ControlModifier)
        tryVerify(function() { return findChild(shell, "stats_2") !== null && findChild(shell, "stats_1") === null })

        const reloads = createTemporaryObject(spyComponent, testCase,
                                              { target: shell.viewModel, signalName: "libraryReloadRequested" })
        keyClick(Qt.Key_1, Qt.ControlModifier)
        compare(workspace.section, DesktopWorkspaceState.Library)
        verify(library.visible)
        compare(reloads.count, 1)
        keyClick(Qt.Key_1, Qt.ControlModifier)
        compare(reloads.count, 2)

        keyClick(Qt.Key_Backslash, Qt.ControlModifier)
        verify(shell.viewModel.sidebarFolded)
        compare(findChild(shell, "desktopSidebar").width, 68)
    }

    function test_textFieldKeepsItsKeysButSettingsStillOpen() {
        const shell = makeShell()
        const workspace = shell.viewModel.workspace
        keyClick(Qt.Key_2, Qt.ControlModifier)
        const notebook = findChild(shell, "NotebookScreen")
        const field = createTemporaryObject(fieldComponent, notebook)
        field.forceActiveFocus()
        verify(field.activeFocus)

        keyClick(Qt.Key_O, Qt.ControlModifier)
        keyClick(Qt.Key_1, Qt.ControlModifier)
        keyClick(Qt.Key_R, Qt.ControlModifier)
        wait(50)
        compare(workspace.section, DesktopWorkspaceState.Notebook)
        compare(findChild(dialogHost, "ImportBookSheet"), null)
        compare(findChild(dialogHost, "DesktopModalFrame"), null)

        keyClick(Qt.Key_Comma, Qt.ControlModifier)
        tryVerify(function() { const f = findChild(dialogHost, "DesktopModalFrame"); return f !== null && f.opened })
        compare(findChild(dialogHost, "DesktopModalFrame").title, "设置中心")
        closeFrame("DesktopModalFrame")
    }

    function test_importSwitchesToTheShelfAndOpensTheSheetAtOnce() {
        const shell = makeShell()
        const reloads = createTemporaryObject(spyComponent, testCase,
                                              { target: shell.viewModel, signalName: "libraryReloadRequested" })
        keyClick(Qt.Key_2, Qt.ControlModifier)
        keyClick(Qt.Key_O, Qt.ControlModifier)
        compare(shell.viewModel.workspace.section, DesktopWorkspaceState.Library)
        compare(reloads.count, 0)
        tryVerify(function() { const s = findChild(dialogHost, "ImportBookSheet"); return s !== null && s.opened })
        // While the sheet is open the shell's shortcuts are off.
        keyClick(Qt.Key_2, Qt.ControlModifier)
        compare(shell.viewModel.workspace.section, DesktopWorkspaceState.Library)
        mouseClick(testCase, 5, 5) // a tap outside closes the import sheet
        tryVerify(function() { return findChild(dialogHost, "ImportBookSheet") === null })
    }

    function test_syncWithoutCloudDriveOpensAccountPane() {
        const shell = makeShell()
        keyClick(Qt.Key_R, Qt.ControlModifier)
        tryVerify(function() { const f = findChild(dialogHost, "DesktopModalFrame"); return f !== null && f.opened })
        const frame = findChild(dialogHost, "DesktopModalFrame")
        const navigator = findChild(frame.contentItem, "desktop_modal_navigator")
        tryVerify(function() { return navigator.currentItem !== null })
        compare(navigator.currentItem.objectName, "settingsHub")
        compare(navigator.currentItem.title, "账号与云盘")
        closeFrame("DesktopModalFrame")
        tryVerify(function() { return shell.activeFocus }, 15000)
        keyClick(Qt.Key_2, Qt.ControlModifier)
        compare(shell.viewModel.workspace.section, DesktopWorkspaceState.Notebook)
    }
}
