import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wrenly.Ui
import Wrenly.Shell
import Wrenly.ReaderScreen
import Wrenly.PdfScreen
import Wrenly.Library

// The wide window's frame: the sidebar and, right of it, the bookshelf, the
// notebook or the reading statistics. All three sections stay alive while
// hidden; the statistics screen is made anew each time it is chosen. The
// keyboard shortcuts act while the focus is inside the shell and, except
// Ctrl+, (settings), not while a text field has it.
FocusScope {
    id: shell
    objectName: layoutMode === AppShellViewModel.Expanded ? "desktopExpanded" : "desktopRail"

    property int layoutMode: AppShellViewModel.Expanded
    // The book to reopen at start-up; handed on to the bookshelf.
    property var initialBook: null
    readonly property DesktopWorkspaceViewModel viewModel: workspaceModel
    readonly property bool editingText: TextFocus.isEditingText(shell.Window.activeFocusItem)
    // The book the reader shows over the whole workspace; empty while the shelf is shown.
    property string readingBookId: ""
    // PDF books open in the PDF reader, every other book in the EPUB reader.
    property bool readingPdf: false
    // Where the reader starts instead of where the book was left; empty for none.
    property string readingLocator: ""
    // The reader as a page, for books asked for from pages pushed over the shell.
    readonly property url readerPage: Qt.resolvedUrl("ReaderRoutePage.qml")

    // Opens the reader for a book of the shelf; closing it returns to the shelf.
    function openReader(bookId) {
        shell.openReaderAt(bookId, "")
    }
    function openReaderAt(bookId, locator) {
        shell.readingPdf = ReaderRoute.opensAsPdf(bookId)
        shell.readingLocator = locator || ""
        shell.readingBookId = bookId
    }

    focus: true
    // The library's books open here, and wait for the reader to close.
    Component.onCompleted: ReaderRoute.host = shell
    onReadingBookIdChanged: if (readingBookId === "") ReaderRoute.readerClosed()

    DesktopWorkspaceViewModel {
        id: workspaceModel
        services: ScreenServices
        layoutMode: shell.layoutMode
        onLibraryReloadRequested: library.reloadBooks()
        onNotebookRefreshRequested: if (notebook.item) notebook.item.refresh()
        onImportSheetRequested: library.openImportSheet()
    }

    component ShellShortcut: Shortcut {
        required property string action
        sequence: workspaceModel.keysOf(action)
        context: Qt.WindowShortcut
        autoRepeat: true
        enabled: shell.activeFocus && shell.readingBookId === "" && workspaceModel.shortcutAllowed(action, shell.editingText)
        onActivated: workspaceModel.runShortcut(action)
    }
    ShellShortcut { action: "import" }
    ShellShortcut { action: "sync" }
    ShellShortcut { action: "settings" }
    ShellShortcut { action: "toggleSidebar" }
    ShellShortcut { action: "library" }
    ShellShortcut { action: "notebook" }
    ShellShortcut { action: "stats" }

    Rectangle {
        anchors.fill: parent
        color: AppTheme.dark ? "black" : "#F7F7F8"
    }

    DesktopSidebar {
        id: sidebar
        anchors { top: parent.top; bottom: parent.bottom; left: parent.left }
        section: workspaceModel.workspace.section
        collapsed: workspaceModel.sidebarFolded
        onSectionChosen: section => workspaceModel.selectSection(section)
        onImportRequested: workspaceModel.triggerImport()
        onFeedbackRequested: workspaceModel.openFeedback()
        onSettingsRequested: tab => workspaceModel.openSettings(tab)
        onToggleRequested: workspaceModel.toggleSidebar()
    }

    StackLayout {
        id: sections
        anchors { top: parent.top; bottom: parent.bottom; left: sidebar.right; right: parent.right }
        currentIndex: workspaceModel.workspace.section

        LibraryScreen {
            id: library
            initialBook: shell.initialBook
            showImportButton: false
            showSyncBadge: false
        }
        // Made when first shown, so that start-up reads nothing for it.
        Loader {
            id: notebook
            active: sections.currentIndex === DesktopWorkspaceState.Notebook || item !== null
            sourceComponent: NotebookScreen {
                initialTab: 0
                refreshOnStart: false
            }
        }
        Item {
            id: statsSection
            // A new key makes a new screen, which loads its figures anew;
            // none is made while another section is shown.
            Repeater {
                model: sections.currentIndex === DesktopWorkspaceState.Stats ? [workspaceModel.statsKey] : []
                delegate: ReadingStatsScreen {
                    required property string modelData
                    objectName: modelData
                    width: statsSection.width
                    height: statsSection.height
                }
            }
        }
    }

    Loader {
        id: reader
        objectName: "readerLoader"
        anchors.fill: parent
        active: shell.readingBookId !== ""
        focus: active
        sourceComponent: shell.readingPdf ? pdfReaderComponent : epubReaderComponent
    }
    Component {
        id: epubReaderComponent
        ReaderScreen {
            bookId: shell.readingBookId
            initialCfi: shell.readingLocator
            focus: true
            onClosed: {
                shell.readingBookId = ""
                shell.forceActiveFocus()
                library.reloadBooks()
            }
        }
    }
    Component {
        id: pdfReaderComponent
        PdfReaderScreen {
            bookId: shell.readingBookId
            initialCfi: shell.readingLocator
            focus: true
            onClosed: {
                shell.readingBookId = ""
                shell.forceActiveFocus()
                library.reloadBooks()
            }
        }
    }
}
