import QtQuick
import QtTest
import Morvik.Ui
import Wrenly.Library

// The bookshelf driven as a reader would: it shows the imported books, the
// action sheet's "编辑信息" renames a book and the shelf follows, "删除书籍"
// removes the book and its file, a click or Return opens the reader.
TestCase {
    id: testCase
    name: "LibraryShelfQuickTest"
    width: 1280
    height: 820
    visible: true
    when: windowShown

    DialogHost { id: dialogHost }

    Component {
        id: pageComponent
        LibraryPage {
            width: testCase.width
            height: testCase.height
            showSyncBadge: false
        }
    }

    function openedView(kind) {
        tryVerify(function() { const v = findChild(dialogHost, kind); return v !== null && v.opened }, 3000)
        return findChild(dialogHost, kind)
    }

    function rowTitled(shelf, title) {
        for (let row = 0; row < shelf.books.count; ++row) {
            if (shelf.books.get(row).title === title)
                return row
        }
        return -1
    }

    function waitClosed(kind) {
        tryVerify(function() { return findChild(dialogHost, kind) === null }, 3000)
    }

    function test_editAndDeleteFromTheShelf() {
        testSupport.importBook("旧书名")
        testSupport.importBook("另一本")
        const page = createTemporaryObject(pageComponent, testCase)
        const shelf = page.viewModel
        tryCompare(shelf, "loaded", true, 5000)
        // Beside the book the test services start with.
        tryVerify(function() { return shelf.bookCount === 3 }, 5000)
        tryVerify(function() { return findChild(page, "shelfBook_2") !== null })

        // A click opens the book through the reader seam.
        const firstIndex = rowTitled(shelf, "另一本")
        const first = findChild(page, "shelfBook_" + firstIndex)
        const firstTitle = "另一本"
        mouseClick(first)
        tryVerify(function() { return testSupport.openedBooks().indexOf(firstTitle) >= 0 }, 3000)

        // Right click: the action sheet, then the edit sheet.
        const oldIndex = rowTitled(shelf, "旧书名")
        const target = findChild(page, "shelfBook_" + oldIndex)
        const oldTitle = "旧书名"
        mouseClick(target, target.width / 2, target.height / 3, Qt.RightButton)
        let sheet = openedView("BookActionSheet")
        mouseClick(findChild(sheet.contentItem, "book_action_1"))
        waitClosed("BookActionSheet")
        const edit = openedView("EditBookSheet")
        const field = findChild(edit.contentItem, "edit_title_field")
        field.forceActiveFocus()
        field.selectAll()
        keyClick(Qt.Key_Delete)
        keyClick("N")
        keyClick("e")
        keyClick("w")
        mouseClick(findChild(edit.contentItem, "edit_save_button"))
        waitClosed("EditBookSheet")
        tryVerify(function() { return rowTitled(shelf, "New") >= 0 }, 3000)
        verify(testSupport.storedTitles().indexOf("New") >= 0)
        verify(testSupport.storedTitles().indexOf(oldTitle) < 0)

        // By keyboard: the arrow keys move through the grid, Return opens,
        // the Menu key brings the actions; delete "New", confirming.
        const grid = findChild(page, "shelfGrid")
        const index = rowTitled(shelf, "New")
        grid.forceActiveFocus()
        grid.currentIndex = 0
        for (let i = 0; i < index; ++i)
            keyClick(Qt.Key_Right)
        compare(grid.currentIndex, index)
        keyClick(Qt.Key_Return)
        tryVerify(function() { return testSupport.openedBooks().indexOf("New") >= 0 }, 3000)
        keyClick(Qt.Key_Menu)
        sheet = openedView("BookActionSheet")
        mouseClick(findChild(sheet.contentItem, "book_action_5"))
        waitClosed("BookActionSheet")
        const confirm = openedView("BoomMessageSheet")
        compare(confirm.title, "删除书籍")
        confirm.actions[0].triggered()
        waitClosed("BoomMessageSheet")
        tryVerify(function() { return shelf.bookCount === 2 }, 3000)
        compare(testSupport.storedTitles().length, 2)
        compare(testSupport.bookFileCount(), 1)
    }
}
