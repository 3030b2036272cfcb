import QtQuick
import QtTest
import Morvik.Ui

TestCase {
    id: testCase
    name: "QuoteScreenQuickTest"
    width: 1280
    height: 820
    visible: true
    when: windowShown

    DialogHost { id: dialogHost }

    function test_templatePanelEscapeAndCopy() {
        testSupport.openQuote()
        let screen = null
        tryVerify(function() { screen = findChild(dialogHost, "quote_screen"); return screen !== null && screen.visible })
        const card = findChild(screen, "quote_card")
        compare(card.width, 340)
        tryVerify(function() { return screen.activeFocus })

        mouseClick(findChild(screen, "quote_template_action"))
        const panel = findChild(screen, "quote_template_panel")
        tryCompare(panel, "opacity", 1)
        wait(320) // the bar's height follows the panel
        verify(!findChild(screen, "quote_thought_toggle").visible)
        mouseClick(findChild(screen, "quote_background_4"))
        compare(card.bgColor, 4)
        // Escape after a tap on the panel still reaches the sheet: the draft is dropped.
        keyClick(Qt.Key_Escape)
        tryCompare(card, "bgColor", 0)
        verify(findChild(dialogHost, "quote_screen") !== null)
        tryVerify(function() { return findChild(screen, "quote_thought_toggle").visible })
        wait(320) // the action bar's way back

        mouseClick(findChild(screen, "quote_copy_action"))
        tryVerify(function() { return findChild(screen, "quote_inline_hint").visible })

        keyClick(Qt.Key_Escape)
        tryVerify(function() { return findChild(dialogHost, "quote_screen") === null })
    }
}
