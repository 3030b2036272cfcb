import QtQuick
import QtQuick.Controls
import Wrenly.Ui
import Wrenly.PdfScreen

// The dark capsule over a selection: copy, highlight, write a thought, quote card, cancel.
Rectangle {
    id: capsule
    objectName: "pdfSelectionCapsule"
    required property PdfReaderViewModel vm
    property bool dark: false

    width: row.implicitWidth + 16
    height: 48
    radius: 24
    color: dark ? "#262626" : "#1F1F1F"

    component Action: ToolButton {
        id: action
        property string iconName
        property string label
        implicitHeight: 40
        contentItem: Row {
            spacing: 5
            AppIcon { anchors.verticalCenter: parent.verticalCenter; name: action.iconName; width: 16; height: 16; color: "white" }
            Text { anchors.verticalCenter: parent.verticalCenter; text: action.label; color: "white"; font.pixelSize: 13 }
        }
        background: Rectangle { radius: 18; color: action.hovered ? Qt.rgba(1, 1, 1, 0.1) : "transparent" }
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 2
        Action { objectName: "pdfCopy"; iconName: "copy"; label: "复制"; onClicked: capsule.vm.copySelection() }
        Action { objectName: "pdfHighlight"; iconName: "edit"; label: "划线"; onClicked: capsule.vm.highlightSelection() }
        Action { objectName: "pdfWriteNote"; iconName: "notes"; label: "写想法"; onClicked: capsule.vm.writeNoteOnSelection() }
        Action { objectName: "pdfQuote"; iconName: "format_quote"; label: "书摘"; onClicked: capsule.vm.shareSelection() }
        ToolButton {
            implicitWidth: 36; implicitHeight: 40
            ToolTip.text: "取消选区"; ToolTip.visible: hovered
            contentItem: Item { AppIcon { anchors.centerIn: parent; name: "close"; width: 14; height: 14; color: "white" } }
            background: Item { }
            onClicked: capsule.vm.clearSelection()
        }
    }
}
