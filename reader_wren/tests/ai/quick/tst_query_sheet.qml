import QtQuick
import QtTest
import Morvik.Ui

TestCase {
    id: testCase
    name: "QuerySheetQuickTest"
    width: 1280
    height: 820
    visible: true
    when: windowShown

    DialogHost { id: dialogHost }

    function openSheet() {
        testSupport.openQuery()
        tryVerify(function() { const s = findChild(dialogHost, "ReaderQuerySheet"); return s !== null && s.opened })
        return findChild(dialogHost, "ReaderQuerySheet")
    }

    function test_aConversationWithAFollowUp() {
        testSupport.setKey("sk-quick")
        const before = testSupport.requests
        const sheet = openSheet()
        tryCompare(testSupport, "requests", before + 1)
        const input = findChild(sheet.contentItem, "query_input")
        verify(!input.visible)
        testSupport.say("【释义】守拙。\n<<<SUGGESTIONS>>>何为浑噩<<<END>>>")
        testSupport.end("")
        const answer = findChild(sheet.contentItem, "query_answer_text")
        tryCompare(answer, "text", "【释义】守拙。")
        tryVerify(function() { return findChild(sheet.contentItem, "query_suggestions").visible })
        compare(testSupport.storedVersions, 1)

        // A question typed in the bar goes out; a failed answer offers its retry.
        tryVerify(function() { return input.visible })
        const send = findChild(sheet.contentItem, "query_send_button")
        verify(!send.enabled)
        input.forceActiveFocus()
        keyClick("a")
        tryVerify(function() { return send.enabled })
        mouseClick(send)
        tryCompare(testSupport, "requests", before + 2)
        compare(testSupport.lastQuestion, "a")
        compare(input.text, "")
        testSupport.end("AI 请求失败 (HTTP 500)")
        const list = findChild(sheet.contentItem, "query_conversation")
        let retry = null
        tryVerify(function() {
            const last = list.itemAtIndex(list.count - 1)
            retry = last ? findChild(last, "query_error_retry") : null
            return retry !== null && retry.visible && retry.enabled
        })
        mouseClick(retry)
        tryCompare(testSupport, "requests", before + 3)
        compare(testSupport.lastQuestion, "a")

        keyClick(Qt.Key_Escape)
        tryVerify(function() { return findChild(dialogHost, "ReaderQuerySheet") === null })
    }

    function test_withoutAKeyTheGuideShows() {
        testSupport.setKey("")
        const before = testSupport.requests
        const sheet = openSheet()
        verify(findChild(sheet.contentItem, "query_no_key_guide").visible)
        verify(!findChild(sheet.contentItem, "query_conversation").visible)
        wait(50)
        compare(testSupport.requests, before)
        sheet.close()
        tryVerify(function() { return findChild(dialogHost, "ReaderQuerySheet") === null })
    }
}
