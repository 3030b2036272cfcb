import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvik.Ui
import Wrenly.Ui
import Wrenly.Library

// One book of the shelf's list: a small cover, the title, the author and the
// progress, and at the end the download state or a chevron.
ItemDelegate {
    id: row
    required property var book
    property bool downloading: false
    signal actionsRequested()

    padding: 0
    implicitHeight: 84
    focusPolicy: Qt.StrongFocus
    Accessible.name: book.title
    Keys.onMenuPressed: row.actionsRequested()
    Keys.onReturnPressed: row.clicked()
    Keys.onEnterPressed: row.clicked()
    Keys.onPressed: event => {
        if (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier)) {
            row.actionsRequested()
            event.accepted = true
        }
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: row.actionsRequested()
    }
    onPressAndHold: row.actionsRequested()

    contentItem: RowLayout {
        spacing: 14
        BookCoverWidget {
            Layout.leftMargin: 20
            Layout.preferredWidth: 42
            Layout.preferredHeight: 60
            width: 42
            height: 60
            book: row.book
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Text {
                Layout.fillWidth: true
                text: row.book.title
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: AppTheme.onSurface
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 0
                Text {
                    Layout.fillWidth: implicitWidth > parent.width - progress.implicitWidth
                    visible: (row.book.author || "") !== ""
                    text: (row.book.author || "") + " · "
                    font.pixelSize: 12
                    color: AppTheme.onSurfaceVariant
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Text {
                    id: progress
                    text: row.book.listProgress
                    font.pixelSize: 12
                    color: row.book.lastPercentage > 0 ? AppTheme.primary : AppTheme.onSurfaceVariant
                }
                Item { Layout.fillWidth: true }
            }
        }
        Item {
            Layout.rightMargin: 16
            Layout.preferredWidth: 22
            Layout.preferredHeight: 22
            BusyIndicator {
                anchors.fill: parent
                visible: row.downloading
                running: visible
                padding: 0
            }
            TintedIcon {
                anchors.centerIn: parent
                visible: !row.downloading && row.book.availability === 1
                source: Qt.resolvedUrl("icons/cloud_download.svg")
                size: 20
                color: AppTheme.onSurfaceVariant
            }
            AppIcon {
                anchors.centerIn: parent
                visible: !row.downloading && row.book.availability !== 1
                name: "chevron_right"
                size: 20
                color: AppTheme.onSurfaceVariant
            }
        }
    }
}
