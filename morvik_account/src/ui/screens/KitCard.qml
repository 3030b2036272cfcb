import QtQuick
import QtQuick.Layouts
import Morvik.Ui

// A rounded card of the kit's pages with a hairline border; its content is
// laid out in a column with 16 px padding.
Rectangle {
    id: card
    default property alias content: column.data
    property alias spacing: column.spacing
    Layout.fillWidth: true
    implicitHeight: column.implicitHeight + 32
    radius: 16
    color: UiPalette.dark ? "#1C1C1E" : "white"
    border.width: 1
    border.color: UiPalette.dark ? Qt.rgba(1, 1, 1, 0.08) : Qt.rgba(0, 0, 0, 0.06)
    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 16
        spacing: 8
    }
}
