import QtQuick
import Morvik.Ui

// The account's avatar: the image file the preferences name, else a circle
// with one letter. It reloads the path whenever the avatar store changes.
Item {
    id: avatar
    property real radius: 27
    property string letter: "M"
    property color foreground: "white"
    property color background: Qt.rgba(1, 1, 1, 0.18)
    implicitWidth: radius * 2
    implicitHeight: radius * 2

    AvatarSource { id: store }

    Rectangle {
        anchors.fill: parent
        radius: avatar.radius
        color: avatar.background
        visible: picture.status !== Image.Ready
        Text {
            anchors.centerIn: parent
            text: avatar.letter
            font.pixelSize: avatar.radius * 0.81
            font.weight: Font.Bold
            color: avatar.foreground
        }
    }
    // A stored picture, cut to the square the circle sits in.
    Image {
        id: picture
        anchors.fill: parent
        source: store.path !== "" ? "file:" + store.path : ""
        fillMode: Image.PreserveAspectCrop
        visible: status === Image.Ready
        clip: true
    }
}
