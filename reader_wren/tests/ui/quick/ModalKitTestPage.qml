import QtQuick
import QtQuick.Controls
import Morvik.Ui

// A kit page with a text field, as the feedback page is in the desktop frame.
KitPage {
    property var request: null
    showBack: false
    TextField {
        objectName: "typedField"
        anchors.centerIn: parent
        width: 240
        focus: true
    }
}
