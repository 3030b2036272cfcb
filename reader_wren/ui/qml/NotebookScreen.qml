import QtQuick

ScreenPlaceholder {
    objectName: "NotebookScreen"
    title: "笔记"
}
