import QtQuick
import QtTest
import Wrenly.Ui

// Lists fed by arrays are reloaded whole (after a sync pass, an edit): the
// reader stays where they were, and only a list grown too short moves them.
TestCase {
    id: testCase
    name: "KeepsScrollQuickTest"
    width: 300
    height: 300
    visible: true
    when: windowShown

    QtObject {
        id: source
        property var rows: []
        property var later: []
        property real headerHeight: 30
    }

    function rows(count, tag) {
        const made = []
        for (let i = 0; i < count; ++i) {
            made.push({ name: tag + i })
        }
        return made
    }

    GridView {
        id: grid
        width: 300
        height: 300
        cellWidth: 100
        cellHeight: 100
        model: source.rows
        delegate: Text { required property var modelData; text: modelData.name }
        KeepsScrollOnReload { view: grid }
    }

    ListView {
        id: list
        x: 300
        width: 300
        height: 300
        model: source.rows
        header: Item { width: 300; height: 30 }
        delegate: Text { required property var modelData; height: 40; text: modelData.name }
        KeepsScrollOnReload { view: list }
    }

    // Shown only once it has rows, with a header that fills in afterwards, as the shelf's trail card does.
    ListView {
        id: late
        x: 600
        width: 300
        height: 300
        visible: source.later.length > 0
        topMargin: 8
        model: source.later
        header: Item { width: 300; height: source.headerHeight }
        delegate: Text { required property var modelData; height: 40; text: modelData.name }
        KeepsScrollOnReload { view: late }
    }

    function test_aViewAtItsTopStaysThere() {
        source.later = rows(50, "l")
        tryCompare(late, "contentY", -38)
        source.headerHeight = 100
        tryCompare(late, "contentY", -108)
        source.later = rows(60, "m")
        tryCompare(late, "contentY", -108)
        compare(late.itemAt(10, 5).text, "m0")
    }

    function test_aReloadKeepsThePlace() {
        source.rows = rows(200, "a")
        wait(20)
        compare(list.contentY, -30)
        grid.contentY = 1000
        list.contentY = 1000
        wait(20)

        source.rows = rows(200, "b")
        tryCompare(grid, "contentY", 1000)
        compare(list.contentY, 1000)
        compare(grid.itemAt(10, 1010).text, "b30")
        compare(list.itemAt(10, 1010).text, "b25")

        // Fewer rows than the place needs: as far down as they go.
        source.rows = rows(20, "c")
        tryCompare(grid, "contentY", grid.contentHeight - grid.height)
        tryCompare(list, "contentY", list.contentHeight - list.height - 30)

        source.rows = []
        tryCompare(grid, "contentY", 0)
        tryCompare(list, "contentY", -30)
    }
}
