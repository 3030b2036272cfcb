import QtQuick

// A page the tests show in the desktop modal frame and push through the UI host.
Rectangle {
    property var request: null
    property string label: "第一页"
    color: "#F7F7F8"
    Text {
        anchors.centerIn: parent
        text: parent.label
    }
}
