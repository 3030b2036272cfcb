import QtQuick
import Wrenly.Shell

// Picks the shell by the width it gets: the desktop workspace from 720 px on
// (rail below 1024 px), the three-tab bottom bar below that.
Item {
    id: shell
    property var initialBook: null

    AppShellViewModel {
        id: shellModel
        availableWidth: shell.width
    }

    Loader {
        anchors.fill: parent
        sourceComponent: shellModel.layoutMode === AppShellViewModel.MobileFallback ? narrowShell : desktopShell
    }

    Component {
        id: desktopShell
        DesktopWorkspaceShell {
            layoutMode: shellModel.layoutMode
            initialBook: shell.initialBook
        }
    }

    Component {
        id: narrowShell
        NarrowShell {
            viewModel: shellModel
            initialBook: shell.initialBook
        }
    }
}
