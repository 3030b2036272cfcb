import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvik.Ui
import Wrenly.Ui

// The menu of one book: which book it is, then the actions that fit its
// file's state. Choosing a row closes the sheet with that action; the close
// button and Escape close it with none (a tap outside does not).
BoomSheet {
    id: sheet
    property var book: ({})
    property string bookSubtitle
    property string notesLabel
    // [{action, title, subtitle, danger}] in order; the last is the delete row.
    property var rows: []

    closable: Boom.Prompted

    RowLayout {
        Layout.fillWidth: true
        Layout.bottomMargin: 12
        spacing: 12
        BookCoverWidget {
            book: sheet.book
            Layout.preferredWidth: 36
            Layout.preferredHeight: 48
            width: 36
            height: 48
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3
            Text {
                Layout.fillWidth: true
                text: sheet.book ? (sheet.book.title || "") : ""
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: AppTheme.onSurface
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                Layout.fillWidth: true
                text: sheet.bookSubtitle
                font.pixelSize: 12
                color: AppTheme.onSurfaceVariant
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        ToolButton {
            Layout.preferredWidth: 36
            Layout.preferredHeight: 36
            padding: 0
            ToolTip.visible: hovered
            ToolTip.text: "关闭"
            Accessible.name: "关闭"
            contentItem: Item {
                AppIcon { anchors.centerIn: parent; name: "close"; size: 20; color: AppTheme.onSurfaceVariant }
            }
            onClicked: sheet.close()
        }
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: AppTheme.outlineVariant
        opacity: 0.6
    }
    Repeater {
        model: sheet.rows
        delegate: ColumnLayout {
            id: entry
            required property var modelData
            required property int index
            readonly property bool isLast: index === sheet.rows.length - 1
            Layout.fillWidth: true
            Layout.topMargin: index === 0 ? 6 : 0
            spacing: 0
            Rectangle {
                visible: entry.isLast
                Layout.fillWidth: true
                Layout.topMargin: 4
                Layout.bottomMargin: 4
                implicitHeight: 1
                color: AppTheme.outlineVariant
                opacity: 0.6
            }
            BoomMenuRow {
                objectName: "book_action_" + entry.modelData.action
                Layout.fillWidth: true
                title: entry.modelData.title
                subtitle: entry.modelData.subtitle
                danger: entry.modelData.danger
                iconSource: Qt.resolvedUrl("../../../ui/icons/" + ["info", "edit", "notes", "download", "cleaning", "delete"][entry.modelData.action] + ".svg")
                trailing: entry.modelData.action === 2 ? notesTrailing : null
                onClicked: sheet.finish(entry.modelData.action)
            }
        }
    }

    Component {
        id: notesTrailing
        RowLayout {
            spacing: 4
            Text {
                visible: sheet.notesLabel !== ""
                text: sheet.notesLabel
                font.pixelSize: 13
                color: AppTheme.onSurfaceVariant
            }
            AppIcon { name: "chevron_right"; size: 20; color: AppTheme.onSurfaceVariant }
        }
    }
}
