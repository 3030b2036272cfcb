import QtQuick
import Qt5Compat.GraphicalEffects
import Morvik.Ui

// A recommended app's icon: the web image with rounded corners, over a grey
// tile with a generic apps glyph that shows while it loads, when it fails and
// when the app has no web icon.
Item {
    id: icon
    property int size: 44
    property real radius: 11
    property string source

    implicitWidth: size
    implicitHeight: size

    Rectangle {
        anchors.fill: parent
        radius: icon.radius
        color: UiPalette.dark ? "#3A3A3C" : "#E5E5EA"
        visible: image.status !== Image.Ready
        Grid {
            anchors.centerIn: parent
            columns: 2
            spacing: icon.size / 16
            Repeater {
                model: 4
                Rectangle {
                    width: icon.size / 5
                    height: width
                    radius: width / 4
                    color: UiPalette.secondaryText
                }
            }
        }
    }
    Image {
        id: image
        objectName: "recommendedAppImage"
        anchors.fill: parent
        source: icon.source
        sourceSize: Qt.size(icon.size * 2, icon.size * 2)
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        visible: status === Image.Ready
        layer.enabled: true
        layer.effect: OpacityMask {
            maskSource: Rectangle { width: icon.size; height: icon.size; radius: icon.radius }
        }
    }
}
