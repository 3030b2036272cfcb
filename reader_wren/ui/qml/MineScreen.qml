import QtQuick

// The mine tab's place in the narrow shell. The real screen keeps `refresh()`.
ScreenPlaceholder {
    objectName: "MineScreen"
    title: "我的"
}
