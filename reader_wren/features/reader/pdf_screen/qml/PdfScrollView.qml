import QtQuick
import QtQuick.Controls
import Wrenly.PdfScreen

// Scrolling mode: every page in one column. Only the pages in view and a
// screen's worth around them exist (and hold pixels), so a long book costs
// no more than a short one. The page in view is the one under the centre.
ListView {
    id: view
    objectName: "pdfScrollView"
    required property PdfReaderViewModel vm
    readonly property real pageWidth: Math.min(width - 24, 1000)
    property bool positioned: false

    clip: true
    spacing: 10
    cacheBuffer: Math.max(0, height)
    boundsBehavior: Flickable.StopAtBounds
    model: vm.pageCount
    ScrollBar.vertical: ScrollBar { }

    delegate: Item {
        id: row
        required property int index
        property real aspect: view.vm.pageAspect(index + 1)
        width: view.width
        height: view.pageWidth / aspect
        Connections {
            target: view.vm
            function onPageSizeKnown(page) { if (page === row.index + 1 || page === 1) row.aspect = view.vm.pageAspect(row.index + 1) }
        }
        PdfPageItem {
            objectName: "pdfScrollPage" + (row.index + 1)
            anchors.horizontalCenter: parent.horizontalCenter
            width: view.pageWidth
            height: parent.height
            viewModel: view.vm
            pageNumber: row.index + 1
            filterHighlights: true
        }
    }

    function reportCentre() {
        if (!positioned) return
        const item = itemAt(width / 2, contentY + height / 2)
        if (item) vm.pageShown(item.index + 1)
    }
    onContentYChanged: reportCentre()

    Connections {
        target: view.vm
        function onPageRequested(page, animate) { view.positionViewAtIndex(page - 1, ListView.Beginning) }
    }
    Component.onCompleted: Qt.callLater(() => {
        positionViewAtIndex(vm.currentPage - 1, ListView.Beginning)
        positioned = true
    })

    TapHandler {
        onTapped: view.vm.tapRegion(1)
    }
}
