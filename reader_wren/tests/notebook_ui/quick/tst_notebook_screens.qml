import QtQuick
import QtTest
import Morvik.Ui
import Wrenly.Library
import Wrenly.Notebook

// Each notebook and statistics flow once, as a reader drives it: a note
// written in a book's notebook and a highlight removed, the timeline's filter,
// tabs and export, the goal set through the statistics page's sheets, and the
// reading trail on the shelf.
TestCase {
    id: testCase
    name: "NotebookScreensQuickTest"
    width: 1100
    height: 820
    visible: true
    when: windowShown

    DialogHost { id: dialogHost }

    Component {
        id: bookNotebook
        BookNotebookPage { width: testCase.width; height: testCase.height }
    }
    Component {
        id: notebookPage
        NotebookPage { width: testCase.width; height: testCase.height }
    }
    Component {
        id: statsPage
        ReadingStatsPage { width: testCase.width; height: testCase.height }
    }
    Component {
        id: shelfPage
        LibraryPage { width: testCase.width; height: testCase.height; showSyncBadge: false }
    }

    function openedView(kind) {
        tryVerify(function() { const v = findChild(dialogHost, kind); return v !== null && v.opened }, 3000)
        return findChild(dialogHost, kind)
    }
    function waitClosed(kind) {
        tryVerify(function() { return findChild(dialogHost, kind) === null }, 3000)
    }
    function cardAt(list, index) {
        tryVerify(function() { return list.itemAtIndex(index) !== null }, 3000)
        return list.itemAtIndex(index)
    }

    function test_bookNotebook() {
        const book = testSupport.markBook("笔记之书")
        const page = createTemporaryObject(bookNotebook, testCase, { book: book })
        const list = findChild(page, "notebookCards")
        tryCompare(list, "count", 3)
        compare(findChild(page, "notebookTitle").text, "笔记之书")

        // The plain highlight (the middle card) gets a note.
        mouseClick(findChild(cardAt(list, 1), "addNoteAction"))
        const sheet = openedView("NoteInputSheet")
        const field = findChild(sheet.contentItem, "note_field")
        field.forceActiveFocus()
        keyClick("O")
        keyClick("K")
        mouseClick(findChild(sheet.contentItem, "note_done_button"))
        waitClosed("NoteInputSheet")
        tryVerify(function() { return testSupport.storedNotes(book.id).indexOf("OK") >= 0 }, 3000)
        // The card turns into its note form at once.
        tryVerify(function() { const note = findChild(cardAt(list, 1), "noteContent"); return note !== null && note.text === "OK" })

        // The search keeps the cards that mention it, in notes too.
        mouseClick(findChild(page, "notebookSearchButton"))
        const search = findChild(page, "notebookSearchField")
        tryVerify(function() { return search.activeFocus })
        keyClick("o")
        keyClick("k")
        tryCompare(list, "count", 1)
        mouseClick(findChild(page, "notebookSearchButton"))
        tryCompare(list, "count", 3)
        compare(search.text, "")

        // Removing a highlight stores the removal at once.
        mouseClick(findChild(cardAt(list, 2), "deleteHighlightButton"))
        tryCompare(list, "count", 2)
        tryVerify(function() { return testSupport.storedHighlights(book.id) === 2 }, 3000)
    }

    function test_notebookTimeline() {
        testSupport.markBook("时间线之书")
        const page = createTemporaryObject(notebookPage, testCase)
        page.refresh()
        tryCompare(page.viewModel, "status", NotebookViewModel.Ready, 5000)
        const timeline = findChild(page, "notebookTimeline")
        tryVerify(function() { return timeline.visible && timeline.count > 0 })

        mouseClick(findChild(page, "notesChip"))
        compare(page.viewModel.onlyWithNotes, true)
        mouseClick(findChild(page, "allChip"))
        compare(page.viewModel.onlyWithNotes, false)

        mouseClick(findChild(page, "notebookTab_1"))
        const books = findChild(page, "notebookBooks")
        tryVerify(function() { return books.visible && books.count > 0 })

        mouseClick(findChild(page, "exportAllButton"))
        const dialog = openedView("MarkdownExportDialog")
        verify(findChild(dialog.contentItem, "markdownText").text.indexOf("# 读书划线与思考笔记合集") === 0)
        mouseClick(findChild(dialog.contentItem, "copyMarkdownButton"))
        waitClosed("MarkdownExportDialog")
    }

    function test_statisticsGoal() {
        testSupport.addSessions(200)
        const page = createTemporaryObject(statsPage, testCase)
        tryCompare(page.viewModel, "status", ReadingStatsViewModel.Ready, 5000)
        compare(page.viewModel.heatColumns.length, 26)

        mouseClick(findChild(page, "goalCard"))
        const sheet = openedView("SettingsSelectSheet")
        mouseClick(findChild(sheet.contentItem, "select_entry_4"))
        waitClosed("SettingsSelectSheet")
        const dialog = openedView("CustomGoalDialog")
        const field = findChild(dialog.contentItem, "goalField")
        field.forceActiveFocus()
        field.selectAll()
        keyClick("0")
        mouseClick(findChild(dialog.contentItem, "goalSave"))
        compare(findChild(dialog.contentItem, "goalError").text, "请输入 1–1440 的整数")
        verify(dialog.opened)
        field.forceActiveFocus()
        field.selectAll()
        keyClick("2")
        keyClick("5")
        keyClick(Qt.Key_Return)
        waitClosed("CustomGoalDialog")
        tryVerify(function() { return testSupport.goalMinutes() === 25 }, 3000)
        tryVerify(function() { return findChild(page, "goalTrailing").text.indexOf("25 分钟") === 0 })
    }

    function test_trailOnTheShelf() {
        testSupport.addSessions(3)
        const page = createTemporaryObject(shelfPage, testCase)
        tryCompare(page.viewModel, "loaded", true, 5000)
        tryVerify(function() { const s = findChild(page, "trailSummary"); return s !== null && s.visible }, 5000)
        tryVerify(function() { return findChild(page, "trailStreak").text.indexOf("已连续阅读") === 0 }, 3000)
    }
}
