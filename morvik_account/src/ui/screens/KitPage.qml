import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Morvik.Ui

// A full page of the kit: a flat bar with a back button, the title and
// optional actions at the right, and the page's content under it. close()
// pops the page.
Page {
    id: page
    property DialogRequest request: null
    property string pageTitle
    property alias barActions: actionsRow.data
    property bool showBack: true
    signal backPressed()

    function close() {
        if (page.StackView.view)
            page.StackView.view.pop()
    }

    // The page's buttons (back, the bar's actions) in the page's own text
    // colour, whatever theme the frame around it was given.
    Material.theme: UiPalette.dark ? Material.Dark : Material.Light
    Material.foreground: UiPalette.onSurface
    background: Rectangle { color: UiPalette.dark ? "#000000" : "#F7F7F8" }
    // Inside the desktop frame, the frame's own Escape goes back or closes
    // it; a page that took the key there would leave the reader stuck.
    Keys.onEscapePressed: event => {
        const view = page.StackView.view
        if (view && !view.modalFrame && view.depth > 1)
            page.close()
        else
            event.accepted = false
    }

    header: ToolBar {
        background: Rectangle { color: "transparent" }
        implicitHeight: 52
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 12
            ToolButton {
                objectName: "kitPageBack"
                visible: page.showBack
                text: "‹"
                font.pixelSize: 28
                Accessible.name: "返回"
                onClicked: page.backPressed()
            }
            Text {
                Layout.fillWidth: true
                text: page.pageTitle
                font.pixelSize: 17
                font.weight: Font.DemiBold
                color: UiPalette.onSurface
                elide: Text.ElideRight
            }
            Row {
                id: actionsRow
                spacing: 4
            }
        }
    }
    onBackPressed: page.close()
}
