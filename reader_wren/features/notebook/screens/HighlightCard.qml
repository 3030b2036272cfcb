import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wrenly.Ui

// One highlight of a book's notebook: without notes its position, date and
// passage; with notes "我的想法", each note with its pencil and close buttons,
// and the passage in a tinted box. A click anywhere else opens the reader.
Rectangle {
    id: card
    objectName: "highlightCard"
    property var card: ({})
    readonly property bool hasNotes: card.card.notes !== undefined && card.card.notes.length > 0
    readonly property bool chapterThought: card.card.chapterThought === true
    signal openRequested()
    signal shareRequested()
    signal addNoteRequested()
    signal editNoteRequested(string noteId)
    signal deleteNoteRequested(string noteId)
    signal deleteRequested()

    implicitHeight: content.implicitHeight + 32
    radius: 10
    color: AppTheme.dark ? "#1C1C1E" : "white"
    border.width: 1
    border.color: AppTheme.dark ? Qt.rgba(1, 1, 1, 0.1) : Qt.rgba(0, 0, 0, 0.08)

    TapHandler { onTapped: card.openRequested() }

    component Badge: Text {
        visible: card.card.badge !== undefined && card.card.badge !== ""
        text: card.card.badge || ""
        font.pixelSize: 11
        color: card.card.badgeBroken ? AppTheme.error : "#B7791F"
    }

    ColumnLayout {
        id: content
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 16 }
        spacing: 10

        RowLayout {
            visible: !card.hasNotes
            Layout.fillWidth: true
            spacing: 8
            Text {
                Layout.fillWidth: true
                text: card.card.position || ""
                elide: Text.ElideRight
                font.pixelSize: 12
                color: AppTheme.onSurfaceVariant
            }
            Badge {}
            Text {
                text: card.card.date || ""
                font.pixelSize: 12
                color: AppTheme.onSurfaceVariant
            }
        }
        RowLayout {
            visible: card.hasNotes
            Layout.fillWidth: true
            spacing: 6
            AppIcon { name: "notes"; size: 16; color: AppTheme.primary }
            Text { text: "我的想法"; font.pixelSize: 13; font.weight: Font.DemiBold; color: AppTheme.primary }
            Item { Layout.fillWidth: true }
            Text {
                Layout.maximumWidth: card.width * 0.45
                text: card.card.position || ""
                elide: Text.ElideRight
                font.pixelSize: 12
                color: AppTheme.onSurfaceVariant
            }
            Badge {}
        }

        Repeater {
            model: card.hasNotes ? card.card.notes : []
            delegate: ColumnLayout {
                id: noteItem
                required property var modelData
                Layout.fillWidth: true
                spacing: 2
                Text {
                    objectName: "noteContent"
                    Layout.fillWidth: true
                    text: noteItem.modelData.content
                    wrapMode: Text.Wrap
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                    color: AppTheme.onSurface
                    // Takes the click, so the card's own tap (回到书中) does not fire as well.
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: card.editNoteRequested(noteItem.modelData.id)
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        Layout.fillWidth: true
                        text: noteItem.modelData.date
                        font.pixelSize: 12
                        color: AppTheme.onSurfaceVariant
                    }
                    ToolButton {
                        objectName: "editNoteButton"
                        Layout.preferredWidth: 30
                        Layout.preferredHeight: 30
                        Accessible.name: "编辑想法"
                        contentItem: Item { AppIcon { anchors.centerIn: parent; name: "edit"; size: 16; color: AppTheme.onSurfaceVariant } }
                        onClicked: card.editNoteRequested(noteItem.modelData.id)
                    }
                    ToolButton {
                        objectName: "deleteNoteButton"
                        Layout.preferredWidth: 30
                        Layout.preferredHeight: 30
                        Accessible.name: "删除想法"
                        contentItem: Item { AppIcon { anchors.centerIn: parent; name: "close"; size: 16; color: AppTheme.onSurfaceVariant } }
                        onClicked: card.deleteNoteRequested(noteItem.modelData.id)
                    }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: passage.implicitHeight + (card.hasNotes ? 20 : 0)
            radius: 8
            color: card.hasNotes ? (AppTheme.dark ? Qt.rgba(1, 1, 1, 0.05) : Qt.rgba(0, 0, 0, 0.035)) : "transparent"
            PassageBlock {
                id: passage
                anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter }
                anchors.margins: card.hasNotes ? 10 : 0
                text: card.card.passage || ""
                barColor: card.card.color || AppTheme.primary
                maximumLines: card.hasNotes ? 2 : 3
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 2
            CardAction {
                objectName: "addNoteAction"
                text: card.hasNotes ? "追加想法" : "写想法"
                iconName: "add"
                tone: card.hasNotes ? AppTheme.onSurfaceVariant : AppTheme.primary
                onClicked: card.addNoteRequested()
            }
            Item { Layout.fillWidth: true }
            CardAction {
                text: "回到书中"
                iconName: "book_outlined"
                onClicked: card.openRequested()
            }
            ToolButton {
                visible: !card.chapterThought
                Layout.preferredWidth: 32
                Layout.preferredHeight: 32
                ToolTip.visible: hovered
                ToolTip.text: "生成书摘卡片"
                Accessible.name: "生成书摘卡片"
                contentItem: Item { AppIcon { anchors.centerIn: parent; name: "share"; size: 17; color: AppTheme.onSurfaceVariant } }
                onClicked: card.shareRequested()
            }
            ToolButton {
                objectName: "deleteHighlightButton"
                Layout.preferredWidth: 32
                Layout.preferredHeight: 32
                ToolTip.visible: hovered
                ToolTip.text: card.chapterThought ? "删除本章想法" : "删除划线"
                Accessible.name: ToolTip.text
                contentItem: Item { AppIcon { anchors.centerIn: parent; name: "delete"; size: 17; color: AppTheme.onSurfaceVariant } }
                onClicked: card.deleteRequested()
            }
        }
    }
}
