import QtQuick

ScreenPlaceholder {
    objectName: "MineScreen"
    title: "我的"
}
