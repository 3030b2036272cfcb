import QtQuick
import QtTest
import Morvik.Ui

TestCase {
    id: testCase
    name: "EditSheetQuickTest"
    width: 1280
    height: 820
    visible: true
    when: windowShown

    DialogHost { id: dialogHost }

    function openSheet() {
        testSupport.editBook("Old Title", "Someone")
        tryVerify(function() { const s = findChild(dialogHost, "EditBookSheet"); return s !== null && s.opened })
        return findChild(dialogHost, "EditBookSheet")
    }

    function replaceText(field, text) {
        field.forceActiveFocus()
        field.selectAll()
        keyClick(Qt.Key_Delete)
        for (let i = 0; i < text.length; ++i)
            keyClick(text[i])
    }

    function test_savedSheetAnswersTheTrimmedDraft() {
        const sheet = openSheet()
        const title = findChild(sheet.contentItem, "edit_title_field")
        const author = findChild(sheet.contentItem, "edit_author_field")
        const save = findChild(sheet.contentItem, "edit_save_button")
        compare(title.text, "Old Title")

        replaceText(title, "   ")
        verify(!save.enabled)
        keyClick(Qt.Key_Return) // Enter in the title moves to the author
        verify(author.activeFocus)
        keyClick(Qt.Key_Return) // a blank title submits nothing
        verify(sheet.opened)

        replaceText(title, "  New Title ")
        replaceText(author, "   ")
        verify(save.enabled)
        mouseClick(save)
        tryCompare(testSupport, "editOutcome", "draft:New Title|")
        tryVerify(function() { return findChild(dialogHost, "EditBookSheet") === null })
    }

    function test_cancelledSheetAnswersNothing() {
        const sheet = openSheet()
        mouseClick(testCase, 5, 5) // a tap outside keeps it open
        wait(100)
        verify(sheet.opened)
        compare(testSupport.editOutcome, "open")
        keyClick(Qt.Key_Escape)
        tryCompare(testSupport, "editOutcome", "none")
    }
}
