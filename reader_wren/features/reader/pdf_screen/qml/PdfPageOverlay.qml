import QtQuick
import Wrenly.Ui
import Wrenly.PdfScreen

// What stays on the page while the chrome is hidden: the chapter line on
// top, the page numbers and the clock at the bottom, and between them the
// page-thought button.
Item {
    id: overlay
    required property PdfReaderViewModel vm
    property bool shown: false
    readonly property color foreground: vm.skin.foreground || "#222222"
    readonly property bool dark: vm.skin.dark === true
    readonly property real padding: vm.skin.pagePadding || 24
    readonly property color footerColor: Qt.alpha(foreground, dark ? 0.58 : 0.55)
    property date now: new Date()

    opacity: shown ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: 200 } }

    Timer {
        interval: 30000
        repeat: true
        running: overlay.shown
        onTriggered: overlay.now = new Date()
    }
    onShownChanged: if (shown) now = new Date()

    Item {
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, 720)
        height: parent.height

        Text {
            objectName: "pdfOverlayHeader"
            x: overlay.padding
            y: 22 - font.pixelSize
            width: parent.width - 2 * overlay.padding
            text: overlay.vm.overlayHeader
            elide: Text.ElideRight
            font.pixelSize: 11; font.letterSpacing: 0.2
            color: Qt.alpha(overlay.foreground, overlay.dark ? 0.7 : 0.45)
        }
        Text {
            objectName: "pdfOverlayPages"
            x: overlay.padding
            anchors { bottom: parent.bottom; bottomMargin: 18 }
            text: overlay.vm.pageLabel
            font.pixelSize: 11
            color: overlay.footerColor
        }
        Text {
            objectName: "pdfOverlayClock"
            anchors { right: parent.right; rightMargin: overlay.padding; bottom: parent.bottom; bottomMargin: 18 }
            text: Qt.formatTime(overlay.now, "HH:mm")
            font.pixelSize: 11
            color: overlay.footerColor
        }
        Item {
            objectName: "pdfOverlayThought"
            anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 12 }
            width: 16 + 28; height: 16 + 12
            AppIcon {
                anchors.centerIn: parent
                name: "notes"; width: 16; height: 16
                color: overlay.vm.thoughtCount > 0 ? Qt.alpha(overlay.foreground, 0.72) : overlay.footerColor
            }
            Rectangle {
                visible: overlay.vm.thoughtCount > 0
                x: parent.width / 2 + 6; y: 4
                width: 4.5; height: 4.5; radius: 2.25
                color: "#BC513B"
            }
            TapHandler {
                enabled: overlay.shown
                onTapped: overlay.vm.pageThoughtTap()
            }
        }
    }
}
