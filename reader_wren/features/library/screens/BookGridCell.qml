import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Morvik.Ui
import Wrenly.Ui
import Wrenly.Library

// One book of the shelf's grid: the cover with the download state at the top
// right and the progress chip at the bottom right, the title under it and the
// author when there is one.
AbstractButton {
    id: cell
    required property var book
    property bool downloading: false
    signal actionsRequested()

    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.name: book.title
    Keys.onMenuPressed: cell.actionsRequested()
    Keys.onReturnPressed: cell.clicked()
    Keys.onEnterPressed: cell.clicked()
    Keys.onPressed: event => {
        if (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier)) {
            cell.actionsRequested()
            event.accepted = true
        }
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: cell.actionsRequested()
    }
    onPressAndHold: cell.actionsRequested()

    background: Rectangle {
        radius: 10
        color: "transparent"
        border.width: cell.visualFocus ? 2 : 0
        border.color: AppTheme.primary
        anchors.margins: -4
        anchors.fill: parent
    }

    contentItem: ColumnLayout {
        spacing: 6
        BookCoverWidget {
            id: cover
            Layout.fillWidth: true
            Layout.preferredHeight: width * 1.414
            book: cell.book
            cornerReserve: progressChip.width + 6
            scale: cell.hovered ? 1.02 : 1
            Behavior on scale { NumberAnimation { duration: 120 } }

            Rectangle {
                objectName: "cloudBadge"
                visible: cell.downloading || cell.book.availability === 1
                // Under the cover's "未下载" tag, which holds the same corner.
                anchors {
                    top: parent.top; right: parent.right; rightMargin: 6
                    topMargin: cover.missingTagBottom > 0 ? cover.missingTagBottom + 4 : 6
                }
                width: 22
                height: 22
                radius: 11
                color: Qt.rgba(0, 0, 0, 0.65)
                BusyIndicator {
                    anchors.centerIn: parent
                    visible: cell.downloading
                    running: visible
                    width: 16
                    height: 16
                    padding: 0
                    Material.accent: "white"
                }
                TintedIcon {
                    anchors.centerIn: parent
                    visible: !cell.downloading
                    source: Qt.resolvedUrl("icons/cloud_download.svg")
                    size: 14
                    color: "white"
                }
            }
            Rectangle {
                id: progressChip
                anchors { bottom: parent.bottom; right: parent.right; margins: 6 }
                radius: 4
                width: chip.implicitWidth + 10
                height: chip.implicitHeight + 4
                color: Qt.rgba(0, 0, 0, 0.65)
                Text {
                    id: chip
                    anchors.centerIn: parent
                    text: cell.book.gridProgress
                    font.pixelSize: 10
                    color: cell.book.lastPercentage > 0 ? "#67E8A7" : Qt.rgba(1, 1, 1, 0.85)
                }
            }
        }
        Text {
            Layout.fillWidth: true
            text: cell.book.title
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: AppTheme.onSurface
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        Text {
            Layout.fillWidth: true
            visible: (cell.book.author || "") !== ""
            text: cell.book.author || ""
            font.pixelSize: 11
            color: AppTheme.onSurfaceVariant
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Item { Layout.fillHeight: true }
    }
}
