import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wrenly.Ui

// One reading spark of the timeline: a highlight (book, chapter, clock,
// passage, "写想法") or a note (its text over the passage in a tinted box).
Rectangle {
    id: card
    objectName: "sparkCard"
    property var spark: ({})
    readonly property bool isNote: spark.isNote === true
    readonly property string source: "《" + (spark.bookTitle || "") + "》"
                                     + (spark.chapterTitle ? " · " + spark.chapterTitle : "")
    signal openRequested()
    signal shareRequested()
    signal addNoteRequested()
    signal editNoteRequested()
    signal deleteNoteRequested()

    implicitHeight: content.implicitHeight + 28
    radius: 10
    color: AppTheme.dark ? "#1C1C1E" : "white"
    border.width: 1
    border.color: AppTheme.dark ? Qt.rgba(1, 1, 1, 0.1) : Qt.rgba(0, 0, 0, 0.08)

    TapHandler { onTapped: card.openRequested() }

    ColumnLayout {
        id: content
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 14 }
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            AppIcon { visible: card.isNote; name: "notes"; size: 16; color: AppTheme.primary }
            Text {
                visible: card.isNote
                text: "我的想法"
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: AppTheme.primary
            }
            Text {
                visible: !card.isNote
                Layout.fillWidth: true
                text: card.source
                elide: Text.ElideRight
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: AppTheme.onSurface
            }
            Item { visible: card.isNote; Layout.fillWidth: true }
            Text { text: card.spark.clock || ""; font.pixelSize: 12; color: AppTheme.onSurfaceVariant }
            ToolButton {
                visible: card.isNote
                Layout.preferredWidth: 28
                Layout.preferredHeight: 28
                Accessible.name: "编辑想法"
                contentItem: Item { AppIcon { anchors.centerIn: parent; name: "edit"; size: 15; color: AppTheme.onSurfaceVariant } }
                onClicked: card.editNoteRequested()
            }
            ToolButton {
                objectName: "deleteSparkNote"
                visible: card.isNote
                Layout.preferredWidth: 28
                Layout.preferredHeight: 28
                Accessible.name: "删除想法"
                contentItem: Item { AppIcon { anchors.centerIn: parent; name: "close"; size: 15; color: AppTheme.onSurfaceVariant } }
                onClicked: card.deleteNoteRequested()
            }
        }

        Text {
            objectName: "sparkNote"
            visible: card.isNote
            Layout.fillWidth: true
            text: card.spark.note || ""
            wrapMode: Text.Wrap
            font.pixelSize: 16
            font.weight: Font.DemiBold
            color: AppTheme.onSurface
            // Takes the click, so the card's own tap (回到书中) does not fire as well.
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: card.editNoteRequested()
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: boxed.implicitHeight + (card.isNote ? 20 : 0)
            radius: 8
            color: card.isNote ? (AppTheme.dark ? Qt.rgba(1, 1, 1, 0.05) : Qt.rgba(0, 0, 0, 0.035)) : "transparent"
            ColumnLayout {
                id: boxed
                anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter }
                anchors.margins: card.isNote ? 10 : 0
                spacing: 4
                Text {
                    visible: card.isNote
                    Layout.fillWidth: true
                    text: card.source
                    elide: Text.ElideRight
                    font.pixelSize: 12
                    color: AppTheme.onSurfaceVariant
                }
                PassageBlock {
                    Layout.fillWidth: true
                    text: card.spark.passage || ""
                    barColor: card.spark.color || AppTheme.primary
                    maximumLines: card.isNote ? 2 : 3
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 2
            CardAction {
                visible: !card.isNote
                text: "写想法"
                iconName: "add"
                tone: AppTheme.primary
                onClicked: card.addNoteRequested()
            }
            Item { Layout.fillWidth: true }
            CardAction {
                text: "回到书中"
                iconName: "book_outlined"
                onClicked: card.openRequested()
            }
            CardAction {
                visible: !card.spark.chapterThought
                text: "书摘"
                iconName: "share"
                onClicked: card.shareRequested()
            }
        }
    }
}
