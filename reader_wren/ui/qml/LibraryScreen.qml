import QtQuick
import Morvik.Ui
import Wrenly.Ui

// The bookshelf's place in both shells. The real screen keeps this interface:
// `initialBook`, `showImportButton`, `showSyncBadge`, `openImportSheet()` and
// `reloadBooks()`.
ScreenPlaceholder {
    id: library
    objectName: "LibraryScreen"
    title: "书架"
    // The book to reopen at start-up; the bookshelf opens it in the reader.
    property var initialBook: null
    property bool showImportButton: true
    property bool showSyncBadge: true

    function reloadBooks() { library.refresh() }
    function openImportSheet() {
        UiHost.open("qrc:/qt/qml/Wrenly/Ui/features/library/widgets/ImportBookSheet.qml")
    }
}
