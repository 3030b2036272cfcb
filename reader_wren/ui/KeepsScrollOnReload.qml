import QtQuick

// A list or grid whose model is a JavaScript array goes back to its top
// whenever the array is replaced, and every reload replaces it (a sync pass,
// an edit, a return from the reader). Put inside the view, this takes it
// back to where the reader was, within the new content. The place is kept
// from the top of the content, header and top margin included, so a view
// that rested at its top stays there however its header grows (a header
// filled after the rows, a view that got its rows while hidden).
Item {
    id: keeper
    required property Flickable view
    // How far below the top the view rested before the change; follows one
    // turn of the event loop behind, so a reset still finds the place it undid.
    property real settledOffset: 0

    function topY() { return view.originY - view.topMargin }
    function settle() { settledOffset = Math.max(0, view.contentY - topY()) }
    function keepInBounds() { view.returnToBounds() }

    Connections {
        target: keeper.view
        function onContentYChanged() { Qt.callLater(keeper.settle) }
        function onOriginYChanged() {
            if (keeper.settledOffset === 0 && !keeper.view.moving)
                keeper.view.contentY = keeper.topY()
        }
        function onModelChanged() {
            keeper.view.contentY = keeper.topY() + keeper.settledOffset
            Qt.callLater(keeper.keepInBounds)
        }
    }
}
