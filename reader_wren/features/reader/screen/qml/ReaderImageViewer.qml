import QtQuick
import Wrenly.ReaderScreen

// A picture tapped in the book, on black over the whole reader. Pinch, the
// wheel or a drag look closer (up to six times); a tap anywhere closes it.
Rectangle {
    id: viewer
    objectName: "readerImageViewer"

    property alias image: picture.image
    signal closeRequested()

    color: "black"
    opacity: 0
    Component.onCompleted: opacity = 1
    Behavior on opacity { NumberAnimation { duration: 160 } }

    ReaderImageView {
        id: picture
        width: viewer.width
        height: viewer.height
        onScaleChanged: if (scale <= 1) { x = 0; y = 0 }

        PinchHandler { minimumScale: 1; maximumScale: 6 }
        DragHandler { enabled: picture.scale > 1 }
    }

    WheelHandler {
        target: null
        onWheel: event => picture.scale = Math.max(1, Math.min(6, picture.scale * (event.angleDelta.y > 0 ? 1.2 : 1 / 1.2)))
    }
    TapHandler { onTapped: viewer.closeRequested() }
}
