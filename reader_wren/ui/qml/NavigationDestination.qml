import QtQuick
import Wrenly.Ui

// One destination of the bottom bar: an indicator pill behind the icon when selected.
Item {
    id: destination
    property string label
    property string icon
    property bool selected: false
    signal clicked()

    Rectangle {
        id: indicator
        anchors.horizontalCenter: parent.horizontalCenter
        y: 8
        width: 56
        height: 28
        radius: 14
        color: Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.12)
        visible: destination.selected
    }
    AppIcon {
        anchors.centerIn: indicator
        name: destination.icon + (destination.selected ? "_filled" : "_outlined")
        size: 22
        color: destination.selected ? AppTheme.primary : AppTheme.onSurfaceVariant
    }
    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: indicator.bottom
        anchors.topMargin: 4
        text: destination.label
        font.pixelSize: 12
        font.bold: destination.selected
        color: destination.selected ? AppTheme.primary : AppTheme.onSurfaceVariant
    }
    MouseArea {
        anchors.fill: parent
        onClicked: destination.clicked()
    }
}
