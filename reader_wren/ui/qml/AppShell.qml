import QtQuick
import Wrenly.Ui
import Wrenly.Shell

// Picks the shell by the width it gets: the desktop workspace from 720 px on
// (rail below 1024 px), the three-tab bottom bar below that. Crossing the
// narrow breakpoint makes the other shell afresh; expanded and rail share one.
FocusScope {
    id: shell
    property var initialBook: null

    AppShellViewModel {
        id: shellModel
        availableWidth: shell.width
        services: ScreenServices
        window: shell.Window.window
    }

    Loader {
        anchors.fill: parent
        focus: true
        // No shell before the window has given a width: a shell made for a
        // width of 0 would start its bookshelf (the start-up book, the files
        // handed over) only to be replaced at once.
        sourceComponent: shellModel.availableWidth <= 0 ? null
                         : shellModel.layoutMode === AppShellViewModel.MobileFallback ? narrowShell : desktopShell
    }

    Component {
        id: desktopShell
        DesktopWorkspaceShell {
            focus: true
            layoutMode: shellModel.layoutMode
            initialBook: shell.initialBook
        }
    }

    Component {
        id: narrowShell
        NarrowShell {
            focus: true
            initialBook: shell.initialBook
        }
    }
}
