import QtQuick
import QtQuick.Controls
import QtTest
import Morvik.Ui

TestCase {
    id: testCase
    name: "DialogHostQuickTest"
    width: 800
    height: 600
    visible: true
    when: windowShown

    StackView {
        id: windowNavigator
        readonly property bool hostsPages: true
        width: 400
        height: 600
        initialItem: Item {}
    }
    StackView {
        id: innerNavigator
        readonly property bool hostsPages: true
        x: 400
        width: 400
        height: 600
        initialItem: Item { id: innerPage }
    }
    DialogHost {
        id: dialogHost
        navigator: windowNavigator
    }

    property var results: []

    function test_pagesEndWhenPoppedOrAccepted() {
        UiHost.push(Qt.resolvedUrl("ModalTestPage.qml"), { label: "第二页" },
                    function(value) { testCase.results.push(value) })
        tryCompare(windowNavigator, "depth", 2)
        compare(windowNavigator.currentItem.label, "第二页")
        windowNavigator.pop()
        tryCompare(windowNavigator, "busy", false)
        wait(50)
        compare(testCase.results.length, 0) // popped: no value

        UiHost.push(Qt.resolvedUrl("ModalTestPage.qml"), {}, function(value) { testCase.results.push(value) })
        tryCompare(windowNavigator, "depth", 2)
        windowNavigator.currentItem.request.accept("picked")
        windowNavigator.pop()
        tryCompare(testCase.results, "length", 1)
        compare(testCase.results[0], "picked")
    }

    function test_pagesLandOnTheNavigatorAroundNear() {
        UiHost.push(Qt.resolvedUrl("ModalTestPage.qml"), { label: "内页" }, null, innerPage)
        tryCompare(innerNavigator, "depth", 2)
        compare(windowNavigator.depth, 1)
        innerNavigator.pop()
        tryCompare(innerNavigator, "depth", 1)
    }
}
