import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvik.Ui

// The floating card of the start-up gate (a notice or the update bar): a tap
// anywhere but the close button runs `tapped`. It slides up and fades in
// 250 ms after it appears, over 320 ms.
AbstractButton {
    id: card
    property string badge
    property string title
    property string subtitle
    property string pill
    signal tapped()
    signal closeRequested()

    implicitHeight: 68
    opacity: 0
    transform: Translate { id: shift; y: card.height }
    onClicked: card.tapped()

    Timer {
        interval: 250
        running: true
        onTriggered: entrance.start()
    }
    ParallelAnimation {
        id: entrance
        NumberAnimation { target: card; property: "opacity"; to: 1; duration: 320; easing.type: Easing.OutCubic }
        NumberAnimation { target: shift; property: "y"; to: 0; duration: 320; easing.type: Easing.OutCubic }
    }

    background: Rectangle {
        radius: 18
        color: UiPalette.dark ? "#1C1C1E" : "white"
        border.width: 1
        border.color: UiPalette.dark ? Qt.rgba(1, 1, 1, 0.08) : Qt.rgba(0, 0, 0, 0.06)
    }
    contentItem: RowLayout {
        spacing: 12
        Rectangle {
            Layout.leftMargin: 14
            width: 38; height: 38; radius: 10
            color: Qt.rgba(UiPalette.primary.r, UiPalette.primary.g, UiPalette.primary.b, 0.12)
            Text { textFormat: Text.PlainText; anchors.centerIn: parent; text: card.badge; font.pixelSize: 18; color: UiPalette.primary }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: card.title
                font.pixelSize: 14
                font.weight: Font.Bold
                color: UiPalette.onSurface
                elide: Text.ElideRight
            }
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: card.subtitle
                font.pixelSize: 11
                color: UiPalette.secondaryText
                elide: Text.ElideRight
            }
        }
        Rectangle {
            implicitWidth: pillText.implicitWidth + 24
            implicitHeight: 30
            radius: 15
            color: UiPalette.primary
            Text { id: pillText; textFormat: Text.PlainText; anchors.centerIn: parent; text: card.pill; font.pixelSize: 13; color: "white" }
        }
        ToolButton {
            objectName: "startupBarClose"
            Layout.rightMargin: 6
            text: "×"
            font.pixelSize: 18
            Accessible.name: "关闭"
            onClicked: card.closeRequested()
        }
    }
}
