import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvik.Ui

// The window's snack bar: one line of text with an optional button, at the
// foot of the window above every page and sheet.
Popup {
    id: bar
    readonly property SnackBarController controller: UiHost.snackBar

    parent: Overlay.overlay
    x: ((parent ? parent.width : 0) - width) / 2
    y: (parent ? parent.height : 0) - height - 24
    width: Math.min(560, (parent ? parent.width : 560) - 48)
    modal: false
    focus: false
    closePolicy: Popup.NoAutoClose
    visible: controller && controller.shown
    padding: 0
    z: 1000

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150 }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 150 }
    }

    readonly property bool toned: controller !== null && controller.toned

    background: Rectangle {
        radius: 10
        color: bar.toned ? bar.controller.background : UiPalette.dark ? "#E6E6E6" : "#2B2B2B"
    }
    contentItem: RowLayout {
        spacing: 8
        Text {
            Layout.fillWidth: true
            Layout.margins: 14
            Layout.rightMargin: bar.controller && bar.controller.actionLabel !== "" ? 0 : 14
            text: bar.controller ? bar.controller.text : ""
            font.pixelSize: 14
            color: bar.toned ? "#FFFFFF" : UiPalette.dark ? "#171717" : "#F2F2F2"
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        AbstractButton {
            visible: bar.controller && bar.controller.actionLabel !== ""
            Layout.rightMargin: 6
            implicitHeight: 36
            implicitWidth: actionText.implicitWidth + 24
            contentItem: Text {
                id: actionText
                text: bar.controller ? bar.controller.actionLabel : ""
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: bar.toned ? "#FFFFFF" : UiPalette.dark ? "#BC513B" : "#F0A08F"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: bar.controller.triggerAction()
        }
    }
}
