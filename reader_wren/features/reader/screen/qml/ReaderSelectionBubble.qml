import QtQuick
import Wrenly.Ui
import Wrenly.ReaderScreen

// The menu beside the current selection, its style strip and the two drag
// handles. Lies over the page column; every action goes to the view model.
Item {
    id: bubble
    objectName: "selectionBubble"
    required property ReaderViewModel viewModel
    readonly property var selection: viewModel.selection
    readonly property bool styleMode: selection.styleMode === true
    readonly property var place: viewModel.hasSelection ? viewModel.bubbleLayout(width, height, 0, 0) : ({})
    property bool dragging: false
    // The strip shows what was picked last, until the selection changes its range, highlight or mode.
    property int pickedType: selection.type !== undefined ? selection.type : 0
    property int pickedColor: selection.color !== undefined ? selection.color : 0
    onSelectionChanged: {
        pickedType = selection.type !== undefined ? selection.type : 0
        pickedColor = selection.color !== undefined ? selection.color : 0
    }

    readonly property var actions: styleMode ? [
        { key: "note", label: selection.noteCount > 0 ? (selection.noteCount === 1 ? "想法" : "想法(" + selection.noteCount + ")") : "写想法", icon: selection.noteCount > 0 ? "chat_filled" : "chat_outlined", tint: "#64B5F6" },
        { key: "query", label: "查询", icon: "sparkle", tint: "#81C784" },
        { key: "quote", label: "书摘", icon: "format_quote", tint: "#FFA726" },
        { key: "copy", label: "复制", icon: "copy", tint: "" },
        { key: "delete", label: "删除", icon: "delete", tint: "#EF5350" }
    ] : [
        { key: "copy", label: "复制", icon: "copy", tint: "" },
        { key: "highlight", label: "划线", icon: "edit", tint: "#FFD54F" },
        { key: "note", label: "写想法", icon: "chat_outlined", tint: "#64B5F6" },
        { key: "query", label: "查询", icon: "sparkle", tint: "#81C784" },
        { key: "quote", label: "书摘", icon: "format_quote", tint: "#FFA726" }
    ]
    // The AI sheet and the quote card come from other screens; until they are lent, their entries stay hidden.
    readonly property var shownActions: actions.filter(a => (a.key !== "query" || viewModel.queryAvailable)
                                                        && (a.key !== "quote" || viewModel.quoteAvailable))

    function run(key) {
        if (key === "copy") viewModel.copySelection()
        else if (key === "highlight") viewModel.tapHighlightAction()
        else if (key === "note") {
            if (styleMode && selection.noteCount > 0) viewModel.openNotesForSelection()
            else viewModel.writeNoteOnSelection()
        }
        else if (key === "query") viewModel.querySelection()
        else if (key === "quote") viewModel.shareSelection()
        else if (key === "delete") viewModel.deleteCurrentHighlight()
    }

    MouseArea {
        anchors.fill: parent
        onClicked: bubble.viewModel.dismissSelection()
    }

    component Handle: Item {
        id: handle
        required property bool isStart
        required property var point
        readonly property real lineHeight: point && point.lineHeight ? point.lineHeight : 24
        visible: !bubble.styleMode && !!point && point.present === true && point.visible === true
        width: 38; height: 48
        x: point ? point.x - 19 : 0
        y: point ? (isStart ? point.y - 48 : point.y - lineHeight) : 0
        objectName: isStart ? "selection_handle_start" : "selection_handle_end"
        Rectangle {
            x: parent.width / 2 - 1.1
            y: handle.isStart ? parent.height - handle.lineHeight : 0
            width: 2.2; height: handle.lineHeight; radius: 1.1
            color: "#BC513B"
        }
        Rectangle {
            width: 11; height: 11; radius: 5.5
            x: parent.width / 2 - 5.5
            y: handle.isStart ? parent.height - handle.lineHeight - 4.5 - 5.5 : handle.lineHeight + 4.5 - 5.5
            color: "#BC513B"
        }
        MouseArea {
            anchors.fill: parent
            preventStealing: true
            property point origin
            function report(mouse) {
                const p = mapToItem(bubble, mouse.x, mouse.y)
                return bubble.viewModel.handlePoint(handle.isStart, p.x, p.y, origin.x, origin.y)
            }
            onPressed: mouse => {
                origin = Qt.point(mouse.x, mouse.y)
                bubble.dragging = true
                bubble.viewModel.handleDragStart(handle.isStart ? "start" : "end")
            }
            onPositionChanged: mouse => { const p = report(mouse); bubble.viewModel.handleDragUpdate(p.x, p.y) }
            onReleased: mouse => { bubble.dragging = false; const p = report(mouse); bubble.viewModel.handleDragEnd(p.x, p.y) }
            onCanceled: { bubble.dragging = false; bubble.viewModel.handleDragCancel() }
        }
    }
    Handle { isStart: true; point: bubble.selection.start }
    Handle { isStart: false; point: bubble.selection.end }

    Column {
        id: menuColumn
        visible: !bubble.dragging && bubble.place.menuWidth !== undefined
        x: bubble.place.menuLeft || 0
        y: bubble.place.menuTop || 0
        width: bubble.place.menuWidth || 0
        spacing: 0

        component Arrow: Canvas {
            required property bool pointsDown
            x: bubble.place.arrowOffset || 0
            width: 12; height: 6
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                ctx.fillStyle = "#FA2C2C2C"
                ctx.beginPath()
                if (pointsDown) { ctx.moveTo(0, 0); ctx.lineTo(width / 2, height); ctx.lineTo(width, 0) }
                else { ctx.moveTo(0, height); ctx.lineTo(width / 2, 0); ctx.lineTo(width, height) }
                ctx.closePath()
                ctx.fill()
            }
        }
        Arrow { pointsDown: false; visible: !bubble.place.above }
        Rectangle {
            id: menu
            objectName: "selectionMenu"
            width: parent.width; height: 50; radius: 16
            color: "#FA2C2C2C"
            border { color: Qt.rgba(1, 1, 1, 0.12); width: 0.8 }
            Row {
                anchors.fill: parent
                Repeater {
                    model: bubble.shownActions
                    delegate: Item {
                        required property var modelData
                        objectName: "bubbleAction_" + modelData.key
                        width: menu.width / bubble.shownActions.length; height: menu.height
                        Column {
                            anchors.centerIn: parent
                            spacing: 3
                            AppIcon {
                                anchors.horizontalCenter: parent.horizontalCenter
                                name: modelData.icon; width: 18; height: 18
                                color: modelData.tint !== "" ? modelData.tint : Qt.rgba(1, 1, 1, 0.92)
                            }
                            Text {
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: modelData.label
                                color: Qt.rgba(1, 1, 1, 0.88)
                                font.pixelSize: 11; font.weight: Font.Medium
                            }
                        }
                        MouseArea { anchors.fill: parent; onClicked: bubble.run(modelData.key) }
                    }
                }
            }
        }
        Item { width: 1; height: 6; visible: bubble.styleMode }
        Rectangle {
            visible: bubble.styleMode
            objectName: "styleStripPanel"
            width: parent.width; height: 44; radius: 22
            color: "#FA2C2C2C"
            border { color: Qt.rgba(1, 1, 1, 0.12); width: 0.8 }
            HighlightStyleStrip {
                anchors { fill: parent; leftMargin: 6; rightMargin: 6 }
                type: bubble.pickedType
                color: bubble.pickedColor
                foregroundColor: "white"
                onTypePicked: t => {
                    if (t === bubble.pickedType) return
                    bubble.pickedType = t
                    bubble.viewModel.applyHighlight(bubble.pickedType, bubble.pickedColor, false)
                }
                onColorPicked: c => {
                    if (c === bubble.pickedColor) return
                    bubble.pickedColor = c
                    bubble.viewModel.applyHighlight(bubble.pickedType, bubble.pickedColor, false)
                }
            }
        }
        Arrow { pointsDown: true; visible: bubble.place.above === true }
    }
}
