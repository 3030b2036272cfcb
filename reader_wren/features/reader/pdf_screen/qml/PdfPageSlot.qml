import QtQuick
import QtQuick.Controls
import Wrenly.Ui
import Wrenly.PdfScreen

// One page of the paged view: the page fitted into the slot, zoomable with
// a double click or Ctrl+wheel (panned by dragging while zoomed), enlarged
// by the margin crop, with the text selection and its two handles. A click
// in the outer quarters turns the page, one in the middle shows the chrome;
// a drag selects text, a long press the sentence under the pointer.
Item {
    id: slot
    required property int index
    required property PdfReaderViewModel vm
    readonly property int pageNumber: index + 1
    property real aspect: vm.pageAspect(pageNumber)
    readonly property real boxWidth: Math.max(1, Math.min(width, height * aspect))
    readonly property real boxHeight: boxWidth / aspect
    property real zoom: 1
    readonly property bool zoomed: zoom > 1.02
    readonly property bool hasSelection: vm.selection.page === pageNumber
    readonly property var lines: hasSelection ? vm.selection.rects : []
    readonly property color accent: "#BC513B"

    onZoomedChanged: if (ListView.isCurrentItem || vm.currentPage === pageNumber) vm.pageZoomed = zoomed
    Connections {
        target: slot.vm
        function onPageSizeKnown(page) { if (page === slot.pageNumber || page === 1) slot.aspect = slot.vm.pageAspect(slot.pageNumber) }
        function onChanged() { if (!slot.vm.pageZoomed && slot.zoomed && slot.vm.currentPage !== slot.pageNumber) slot.resetZoom() }
    }

    function resetZoom() { zoom = 1; flick.contentX = 0; flick.contentY = 0 }

    // Zooms to `scale` keeping the point (x, y) of the slot where it is.
    function zoomAround(scale, x, y) {
        const p = pageBox.mapFromItem(slot, x, y)
        const fx = p.x / pageBox.width, fy = p.y / pageBox.height
        zoom = Math.max(1, Math.min(4, scale))
        flick.returnToBounds()
        flick.contentX = Math.max(0, Math.min(flick.contentWidth - flick.width, pageBox.x + fx * pageBox.width - x))
        flick.contentY = Math.max(0, Math.min(flick.contentHeight - flick.height, pageBox.y + fy * pageBox.height - y))
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: Math.max(width, pageBox.width)
        contentHeight: Math.max(height, pageBox.height)
        interactive: slot.zoomed && !slot.hasSelection
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Item {
            id: pageBox
            objectName: "pdfPageBox"
            width: slot.boxWidth * slot.zoom
            height: slot.boxHeight * slot.zoom
            x: (flick.contentWidth - width) / 2
            y: (flick.contentHeight - height) / 2
            clip: true
            readonly property rect pageRect: PdfPageLayout.pageRectInBox(slot.vm.cropRect, slot.vm.autoCrop && !slot.vm.scrollMode, width, height)

            PdfPageItem {
                id: page
                objectName: "pdfPage" + slot.pageNumber
                x: pageBox.pageRect.x; y: pageBox.pageRect.y
                width: pageBox.pageRect.width; height: pageBox.pageRect.height
                viewModel: slot.vm
                pageNumber: slot.pageNumber
            }

            BusyIndicator {
                anchors.centerIn: parent
                running: !page.rendered
                visible: running
            }

            MouseArea {
                id: pointer
                anchors.fill: parent
                enabled: !slot.zoomed || slot.hasSelection
                property point start
                property bool dragging: false
                pressAndHoldInterval: 550
                function normalised(x, y) {
                    const p = mapToItem(page, x, y)
                    return Qt.point(p.x / page.width, p.y / page.height)
                }
                onPressed: mouse => { start = Qt.point(mouse.x, mouse.y); dragging = false }
                onPositionChanged: mouse => {
                    if (!pressed) return
                    if (!dragging && Math.abs(mouse.x - start.x) + Math.abs(mouse.y - start.y) < 8) return
                    dragging = true
                    const a = normalised(start.x, start.y), b = normalised(mouse.x, mouse.y)
                    slot.vm.dragSelect(slot.pageNumber, a.x, a.y, b.x, b.y)
                }
                onPressAndHold: mouse => {
                    if (dragging) return
                    const p = normalised(mouse.x, mouse.y)
                    slot.vm.longPress(slot.pageNumber, p.x, p.y)
                }
                onClicked: mouse => {
                    if (dragging) return
                    if (clickTimer.running) return
                    clickTimer.at = Qt.point(mouse.x, mouse.y)
                    clickTimer.start()
                }
                onDoubleClicked: mouse => {
                    clickTimer.stop()
                    if (slot.hasSelection) return
                    const p = mapToItem(slot, mouse.x, mouse.y)
                    if (slot.zoomed) slot.resetZoom()
                    else slot.zoomAround(2.2, p.x, p.y)
                }
            }
            // A click waits for a possible second one before it counts as a tap.
            Timer {
                id: clickTimer
                property point at
                interval: 220
                onTriggered: {
                    const p = pointer.normalised(at.x, at.y)
                    const local = pointer.mapToItem(page, at.x, at.y)
                    slot.vm.tapPage(slot.pageNumber, p.x, p.y, PdfPageLayout.tapRegionAt(local.x, page.width))
                }
            }

            Repeater {
                model: slot.lines.length > 0 ? [true, false] : []
                delegate: Item {
                    id: handle
                    required property bool modelData
                    readonly property bool isStart: modelData
                    readonly property rect line: isStart ? slot.lines[0] : slot.lines[slot.lines.length - 1]
                    readonly property rect box: PdfPageLayout.handleBox(isStart, line, page.width, page.height)
                    readonly property real stem: box.height - 22
                    objectName: isStart ? "pdfStartHandle" : "pdfEndHandle"
                    x: page.x + box.x; y: page.y + box.y
                    width: box.width; height: box.height
                    Rectangle {
                        x: parent.width / 2 - 1; width: 2; height: handle.stem
                        y: handle.isStart ? 22 : 0
                        color: slot.accent
                    }
                    Rectangle {
                        width: 14; height: 14; radius: 7
                        x: parent.width / 2 - 7
                        y: handle.isStart ? 22 - 14 : handle.stem
                        color: slot.accent
                    }
                    MouseArea {
                        anchors.fill: parent
                        preventStealing: true
                        onPositionChanged: mouse => {
                            const p = mapToItem(page, mouse.x, mouse.y)
                            const shift = 0.55 * handle.stem * (handle.isStart ? 1 : -1)
                            slot.vm.moveHandle(handle.isStart, p.x / page.width, (p.y + shift) / page.height)
                        }
                    }
                }
            }
        }

        // Taps beside the page still turn pages or show the chrome.
        TapHandler {
            enabled: !slot.zoomed
            onTapped: (point) => {
                const p = point.position
                if (pageBox.contains(pageBox.mapFromItem(flick.contentItem, p.x, p.y))) return
                slot.vm.tapRegion(PdfPageLayout.tapRegionAt(p.x - flick.contentX, slot.width))
            }
        }
    }

    WheelHandler {
        acceptedModifiers: Qt.ControlModifier
        enabled: !slot.hasSelection
        onWheel: event => slot.zoomAround(slot.zoom * (event.angleDelta.y > 0 ? 1.15 : 1 / 1.15), event.x, event.y)
    }
}
