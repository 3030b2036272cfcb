import QtQuick
import Wrenly.Library

// The bookshelf's place in both shells. The shells hand it `initialBook`,
// `showImportButton` and `showSyncBadge`, and call `openImportSheet()` and
// `reloadBooks()`.
LibraryPage {
    objectName: "LibraryScreen"
}
