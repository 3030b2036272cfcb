import QtQuick
import Wrenly.Shell

// The wide window's workspace: a sidebar (a narrow rail below 1024 px) beside the
// page. The sidebar's entries and pages come with the library screens.
Item {
    id: workspace
    objectName: layoutMode === AppShellViewModel.Expanded ? "desktopExpanded" : "desktopRail"
    property int layoutMode: AppShellViewModel.Expanded
    property var initialBook: null

    Rectangle {
        id: sidebar
        width: workspace.layoutMode === AppShellViewModel.Expanded ? 240 : 72
        anchors { top: parent.top; bottom: parent.bottom; left: parent.left }
        color: AppTheme.dark ? "#141312" : "#F3F2EE"
        Text {
            anchors { top: parent.top; horizontalCenter: parent.horizontalCenter; topMargin: 24 }
            text: workspace.layoutMode === AppShellViewModel.Expanded ? "Wrenly" : "W"
            font.pixelSize: 20
            font.bold: true
            color: AppTheme.primary
        }
    }
    LibraryScreen {
        initialBook: workspace.initialBook
        anchors { top: parent.top; bottom: parent.bottom; left: sidebar.right; right: parent.right }
    }
}
