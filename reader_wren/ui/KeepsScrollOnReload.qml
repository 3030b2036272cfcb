import QtQuick

// A list or grid whose model is a JavaScript array goes back to its top
// whenever the array is replaced, and every reload replaces it (a sync pass,
// an edit, a return from the reader). Put inside the view, this takes it
// back to where the reader was, within the new content.
Item {
    id: keeper
    required property Flickable view
    // Where the view rested before the change; follows one turn of the event
    // loop behind, so a reset still finds the position it undid.
    property real settledY: 0

    function settle() { settledY = view.contentY }
    function keepInBounds() { view.returnToBounds() }

    Connections {
        target: keeper.view
        function onContentYChanged() { Qt.callLater(keeper.settle) }
        function onModelChanged() {
            keeper.view.contentY = keeper.settledY
            Qt.callLater(keeper.keepInBounds)
        }
    }
}
