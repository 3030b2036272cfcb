import QtQuick

ScreenPlaceholder {
    objectName: "LibraryScreen"
    title: "书架"
    // The book to reopen at start-up; the bookshelf opens it in the reader.
    property var initialBook: null
}
