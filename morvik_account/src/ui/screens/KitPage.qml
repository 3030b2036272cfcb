import QtQuick
import QtQuick.Controls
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

    background: Rectangle { color: UiPalette.dark ? "#000000" : "#F7F7F8" }
    Keys.onEscapePressed: page.close()

    header: ToolBar {
        background: Rectangle { color: "transparent" }
        implicitHeight: 52
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 12
            ToolButton {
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
