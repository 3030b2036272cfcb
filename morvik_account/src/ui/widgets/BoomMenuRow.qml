import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvik.Ui

// A full-width row of an action list: icon, title, optional subtitle and an
// optional view at the end. Danger rows paint icon and title in the error colour.
AbstractButton {
    id: row
    property string iconSource
    property string title
    property string subtitle
    property bool danger: false
    property Component trailing: null

    readonly property color tone: danger ? UiPalette.error : UiPalette.onSurface
    implicitHeight: Math.max(52, content.implicitHeight + 16)
    implicitWidth: content.implicitWidth + 32
    hoverEnabled: true
    Accessible.name: title

    background: Rectangle {
        radius: 12
        color: UiPalette.onSurface
        opacity: row.pressed ? 0.08 : row.hovered ? 0.04 : 0
    }
    contentItem: RowLayout {
        id: content
        spacing: 14
        TintedIcon {
            source: row.iconSource
            size: 22
            color: row.tone
            Layout.leftMargin: 4
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                Layout.fillWidth: true
                text: row.title
                font.pixelSize: 15
                color: row.tone
                elide: Text.ElideRight
            }
            Text {
                Layout.fillWidth: true
                visible: row.subtitle !== ""
                text: row.subtitle
                font.pixelSize: 12
                color: UiPalette.secondaryText
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        Loader {
            active: row.trailing !== null
            sourceComponent: row.trailing
            Layout.rightMargin: 4
        }
    }
}
