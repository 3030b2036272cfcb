import QtQuick
import Qt5Compat.GraphicalEffects
import Wrenly.Shell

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
    Image {
        id: glyph
        anchors.centerIn: indicator
        width: 22
        height: 22
        sourceSize: Qt.size(44, 44)
        source: "../icons/" + destination.icon + (destination.selected ? "_filled.svg" : "_outlined.svg")
        visible: false
    }
    // The icons are drawn in black; tint them with the theme.
    ColorOverlay {
        anchors.fill: glyph
        source: glyph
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
