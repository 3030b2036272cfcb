import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvik.Ui
import Wrenly.Ui
import Wrenly.Library
import Wrenly.Notebook

// One book's notebook: every highlight and note of the book as cards, with a
// search and the Markdown copy in the bar.
Page {
    id: page
    property var request
    property var book: ({})
    property bool searching: false
    readonly property BookNotebookViewModel viewModel: notebook

    function close() {
        if (StackView.view)
            StackView.view.pop()
    }
    function setSearching(on) {
        page.searching = on
        if (!on) {
            searchField.text = ""
            notebook.query = ""
        } else {
            searchField.forceActiveFocus()
        }
    }

    background: Rectangle { color: AppTheme.dark ? "black" : "#F7F7F8" }
    focus: true
    Keys.onEscapePressed: page.searching ? page.setSearching(false) : page.close()

    BookNotebookViewModel {
        id: notebook
        services: ScreenServices
        library: LibraryServices
        book: page.book
    }

    header: Rectangle {
        implicitHeight: 60
        color: AppTheme.dark ? "black" : "#F7F7F8"
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 8
            spacing: 4
            ToolButton {
                Layout.preferredWidth: 44
                Layout.preferredHeight: 44
                ToolTip.visible: hovered
                ToolTip.text: "返回"
                Accessible.name: "返回"
                contentItem: Item { AppIcon { anchors.centerIn: parent; name: "chevron_left"; size: 24; color: AppTheme.onSurface } }
                onClicked: page.close()
            }
            ColumnLayout {
                visible: !page.searching
                Layout.fillWidth: true
                spacing: 0
                Text {
                    objectName: "notebookTitle"
                    Layout.fillWidth: true
                    text: notebook.title
                    elide: Text.ElideRight
                    font.pixelSize: 17
                    font.weight: Font.Bold
                    color: AppTheme.onSurface
                }
                Text {
                    text: notebook.subtitle
                    font.pixelSize: 12
                    color: AppTheme.onSurfaceVariant
                }
            }
            TextField {
                id: searchField
                objectName: "notebookSearchField"
                visible: page.searching
                Layout.fillWidth: true
                placeholderText: "搜索划线原文、想法或章节..."
                background: Item {}
                font.pixelSize: 15
                color: AppTheme.onSurface
                onTextChanged: notebook.query = text
                Keys.onEscapePressed: page.setSearching(false)
            }
            ToolButton {
                objectName: "notebookSearchButton"
                Layout.preferredWidth: 40
                Layout.preferredHeight: 40
                ToolTip.visible: hovered
                ToolTip.text: page.searching ? "取消搜索" : "搜索笔记"
                Accessible.name: ToolTip.text
                contentItem: Item {
                    AppIcon { anchors.centerIn: parent; name: page.searching ? "close" : "search"; size: 22; color: AppTheme.onSurface }
                }
                onClicked: page.setSearching(!page.searching)
            }
            ToolButton {
                objectName: "notebookExportButton"
                visible: !page.searching && notebook.canExport
                Layout.preferredWidth: 40
                Layout.preferredHeight: 40
                ToolTip.visible: hovered
                ToolTip.text: "导出本书笔记"
                Accessible.name: "导出本书笔记"
                contentItem: Item { AppIcon { anchors.centerIn: parent; name: "share"; size: 21; color: AppTheme.onSurface } }
                onClicked: notebook.exportMarkdown()
            }
        }
    }

    ColumnLayout {
        objectName: "notebookEmpty"
        visible: notebook.cards.length === 0
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 14
        AppIcon {
            Layout.alignment: Qt.AlignHCenter
            name: notebook.query !== "" ? "search" : "bookmark_outlined"
            size: 56
            color: AppTheme.onSurfaceVariant
            opacity: 0.6
        }
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: notebook.emptyText
            font.pixelSize: 15
            color: AppTheme.onSurfaceVariant
        }
    }

    ListView {
        id: cards
        objectName: "notebookCards"
        visible: notebook.cards.length > 0
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        topMargin: 8
        bottomMargin: 24
        spacing: 12
        clip: true
        model: notebook.cards
        ScrollBar.vertical: ScrollBar {}
        KeepsScrollOnReload { view: cards }
        delegate: HighlightCard {
            required property var modelData
            width: cards.width
            card: modelData
            onOpenRequested: notebook.openCard(modelData.id)
            onShareRequested: notebook.share(modelData.id)
            onAddNoteRequested: notebook.addNote(modelData.id)
            onEditNoteRequested: noteId => notebook.editNote(modelData.id, noteId)
            onDeleteNoteRequested: noteId => notebook.deleteNote(modelData.id, noteId)
            onDeleteRequested: notebook.deleteHighlight(modelData.id)
        }
    }
}
