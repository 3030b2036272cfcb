import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvik.Ui

// One tappable line of a card: a badge, the title, an optional subtitle, and
// a chevron (or a small spinner while `busy`).
AbstractButton {
    id: row
    property string badge
    property string subtitle
    property color badgeColor: UiPalette.primary
    property bool busy: false
    Layout.fillWidth: true
    implicitHeight: subtitle !== "" ? 56 : 46
    hoverEnabled: true
    background: Rectangle {
        radius: 10
        color: row.hovered ? Qt.rgba(0.5, 0.5, 0.5, 0.08) : "transparent"
    }
    contentItem: RowLayout {
        spacing: 12
        Rectangle {
            width: 30; height: 30; radius: 8
            color: Qt.rgba(row.badgeColor.r, row.badgeColor.g, row.badgeColor.b, 0.12)
            Text { anchors.centerIn: parent; text: row.badge; font.pixelSize: 14; font.weight: Font.Bold; color: row.badgeColor }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text { Layout.fillWidth: true; text: row.text; font.pixelSize: 15; color: UiPalette.onSurface; elide: Text.ElideRight }
            Text { visible: row.subtitle !== ""; Layout.fillWidth: true; text: row.subtitle; font.pixelSize: 12; color: UiPalette.secondaryText; elide: Text.ElideRight }
        }
        BusyIndicator { visible: row.busy; running: row.busy; implicitWidth: 20; implicitHeight: 20 }
        Text { visible: !row.busy; text: "›"; font.pixelSize: 20; color: UiPalette.secondaryText }
    }
}
