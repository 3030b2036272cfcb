import QtQuick

// The notebook's place in both shells. The real screen keeps `initialTab`
// and `refresh()`.
ScreenPlaceholder {
    objectName: "NotebookScreen"
    title: "笔记"
    property int initialTab: 0
}
