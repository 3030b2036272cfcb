import QtQuick
import QtTest
import Morvik.Ui

TestCase {
    id: testCase
    name: "DesktopModalFrameQuickTest"
    width: 1280
    height: 820
    visible: true
    when: windowShown

    DialogHost { id: dialogHost }

    property var results: []

    function openFrame() {
        UiHost.open("qrc:/qt/qml/Wrenly/Ui/features/desktop/DesktopModalFrame.qml",
                    { page: Qt.resolvedUrl("ModalTestPage.qml"), title: "测试", preferredWidth: 880, preferredHeight: 640 },
                    function(value) { testCase.results.push(value) })
        tryVerify(function() { const f = findChild(dialogHost, "DesktopModalFrame"); return f !== null && f.opened })
        return findChild(dialogHost, "DesktopModalFrame")
    }

    function test_escapePopsInnerPageThenClosesFrame() {
        const frame = openFrame()
        compare(frame.width, 880)
        compare(frame.height, 640)
        const navigator = findChild(frame.contentItem, "desktop_modal_navigator")
        verify(navigator)
        compare(navigator.depth, 1)
        navigator.push(Qt.resolvedUrl("ModalTestPage.qml"), { label: "第二页" })
        tryCompare(navigator, "busy", false)
        compare(navigator.depth, 2)

        keyClick(Qt.Key_Escape)
        tryCompare(navigator, "depth", 1)
        verify(frame.opened)

        const closed = createTemporaryQmlObject("import QtTest; SignalSpy { signalName: \"closed\" }", testCase)
        closed.target = frame
        keyClick(Qt.Key_Escape)
        closed.wait(2000)
        tryVerify(function() { return findChild(dialogHost, "DesktopModalFrame") === null })
        compare(testCase.results.length, 0) // closed with no result
    }

    // A kit page typed in holds the focus; Escape still closes the frame.
    function test_escapeInATypedKitPageClosesTheFrame() {
        UiHost.open("qrc:/qt/qml/Wrenly/Ui/features/desktop/DesktopModalFrame.qml",
                    { page: Qt.resolvedUrl("ModalKitTestPage.qml"), title: "意见反馈", preferredWidth: 620, preferredHeight: 760 },
                    function(value) { testCase.results.push(value) })
        tryVerify(function() { const f = findChild(dialogHost, "DesktopModalFrame"); return f !== null && f.opened })
        const frame = findChild(dialogHost, "DesktopModalFrame")
        const field = findChild(frame.contentItem, "typedField")
        tryVerify(function() { return field !== null && field.width > 0 })
        mouseClick(field)
        tryVerify(function() { return field.activeFocus })
        keyClick(Qt.Key_A)
        keyClick(Qt.Key_Escape)
        tryVerify(function() { return findChild(dialogHost, "DesktopModalFrame") === null })
        compare(testCase.results.length, 0)
    }

    function test_clickOutsideClosesLikeTheCloseButton() {
        const frame = openFrame()
        mouseClick(testCase, 10, 10)
        tryVerify(function() { return findChild(dialogHost, "DesktopModalFrame") === null })
        const again = openFrame()
        const close = findChild(again.contentItem, "desktop_modal_close_button")
        mouseClick(close)
        tryVerify(function() { return findChild(dialogHost, "DesktopModalFrame") === null })
        compare(testCase.results.length, 0)
    }

    function test_pageClosesFrameWithAValue() {
        const frame = openFrame()
        const navigator = findChild(frame.contentItem, "desktop_modal_navigator")
        navigator.modalFrame.finish("chosen")
        tryCompare(testCase.results, "length", 1)
        compare(testCase.results[0], "chosen")
    }
}
