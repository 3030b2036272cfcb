import QtQuick
import Wrenly.PdfScreen

// Paged mode: one page per screen side by side. The keys, the wheel and taps
// turn pages. The pages on either side of the current one are made and drawn
// ahead, so a turn slides in a page that is already there.
ListView {
    id: view
    objectName: "pdfPagedView"
    required property PdfReaderViewModel vm

    orientation: ListView.Horizontal
    snapMode: ListView.SnapOneItem
    highlightRangeMode: ListView.StrictlyEnforceRange
    preferredHighlightBegin: 0
    preferredHighlightEnd: width
    boundsBehavior: Flickable.StopAtBounds
    // Mouse drags select text; pages move by keys, wheel and taps.
    interactive: false
    clip: true
    cacheBuffer: Math.max(0, width)
    highlightMoveDuration: 220
    model: vm.pageCount
    currentIndex: Math.max(0, vm.currentPage - 1)

    delegate: PdfPageSlot {
        vm: view.vm
        width: view.width
        height: view.height
    }

    Connections {
        target: view.vm
        function onPageRequested(page, animate) {
            view.highlightMoveDuration = animate ? 220 : 0
            view.currentIndex = page - 1
        }
    }
    // The model is rebuilt when the page count arrives; the view stays on the reader's page.
    onCountChanged: {
        highlightMoveDuration = 0
        currentIndex = Math.max(0, vm.currentPage - 1)
    }

    property real wheelAccumulator: 0
    WheelHandler {
        acceptedModifiers: Qt.NoModifier
        enabled: !view.vm.pageZoomed && !view.vm.hasSelection
        onWheel: event => {
            view.wheelAccumulator += event.angleDelta.y
            if (view.wheelAccumulator <= -120) { view.wheelAccumulator = 0; view.vm.nextPage() }
            else if (view.wheelAccumulator >= 120) { view.wheelAccumulator = 0; view.vm.prevPage() }
        }
    }
}
