import QtQuick

ScreenPlaceholder {
    objectName: "LibraryScreen"
    title: "书架"
}
