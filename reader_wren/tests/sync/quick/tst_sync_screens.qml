import QtQuick
import QtQuick.Controls
import QtTest
import Morvik.Ui
import Wrenly.Ui

// The status row and the sync history as a reader meets them: nothing to sync
// before a drive is set up, then a pass started from the history page, then a
// drive that fails.
TestCase {
    id: testCase
    name: "SyncScreensQuickTest"
    width: 900
    height: 760
    visible: true
    when: windowShown

    readonly property url historyPage: "qrc:/qt/qml/Wrenly/Ui/features/settings/sync/SyncHistoryPage.qml"

    StackView {
        id: navigator
        readonly property bool hostsPages: true
        anchors.fill: parent
        initialItem: Column {
            SyncStatusTile {
                id: tile
                width: 600
            }
        }
    }
    DialogHost {
        navigator: navigator
    }

    function text(page, name) {
        return findChild(page, name).text
    }

    function test_aPassFromTheRowToTheHistory() {
        // No drive: no row, and the history has nothing to sync with.
        verify(!tile.visible)
        UiHost.push(historyPage, {}, null, null)
        tryCompare(navigator, "depth", 2)
        let page = navigator.currentItem
        compare(text(page, "syncStatusText"), "尚未配置云盘")
        verify(!findChild(page, "syncNowButton").enabled)
        compare(text(page, "syncHistoryCaption"), "还没有同步记录。配置好云盘后，每次同步的来龙去脉都会留在这里")
        navigator.pop()
        tryCompare(navigator, "busy", false)

        // The drive's first pass moves nothing; the row tells when it ran.
        testSupport.connectDrive()
        tryVerify(function() { return tile.visible })
        tryVerify(function() { return tile.subtitle.startsWith("上次同步：") })
        mouseClick(tile)
        tryCompare(navigator, "depth", 2)
        tryCompare(navigator, "busy", false)
        page = navigator.currentItem
        compare(page.objectName, "SyncHistoryPage")
        compare(text(page, "syncStatusText"), "云盘已连接，等待同步")
        compare(text(page, "syncHistoryCaption"), "最近 3 次 · 保留 30 天 · 只存本机，不上云")

        testSupport.addBook("平凡的世界")
        const button = findChild(page, "syncNowButton")
        verify(button.enabled)
        mouseClick(button)
        tryCompare(findChild(page, "syncStatusText"), "text", "上次同步成功 · 上传 1 / 下载 0")
        tryCompare(findChild(page, "syncHistoryCaption"), "text", "最近 6 次 · 保留 30 天 · 只存本机，不上云")
        compare(ScreenServices.sync.kind, SyncIndicator.Success)
        compare(ScreenServices.sync.count, 1)

        // A failing drive: the card says why, and so does the newest pass.
        testSupport.setFailing(true)
        mouseClick(button)
        tryVerify(function() { return text(page, "syncStatusText").startsWith("上次同步失败：云盘暂时无法访问") })
        tryCompare(findChild(page, "syncHistoryCaption"), "text", "最近 9 次 · 保留 30 天 · 只存本机，不上云")
        compare(ScreenServices.sync.kind, SyncIndicator.Failure)

        navigator.pop()
        tryCompare(navigator, "busy", false)
        verify(tile.subtitle.startsWith("同步失败："))
        compare(tile.subtitleColor, "#D5483A")
    }
}
