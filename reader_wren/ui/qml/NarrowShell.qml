import QtQuick
import QtQuick.Layouts
import Wrenly.Shell

// The narrow window's shell: all three tabs stay alive, the bar picks one.
Item {
    id: narrow
    objectName: "narrowShell"
    required property AppShellViewModel viewModel
    property var initialBook: null

    Connections {
        target: narrow.viewModel
        function onNotebookRefreshRequested() { notebook.refresh() }
        function onMineRefreshRequested() { mine.refresh() }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: narrow.viewModel.currentTab

            LibraryScreen { initialBook: narrow.initialBook }
            NotebookScreen { id: notebook }
            MineScreen { id: mine }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 64
            color: AppTheme.navigationBar

            RowLayout {
                anchors.fill: parent
                spacing: 0
                Repeater {
                    model: [
                        { label: "书架", icon: "book" },
                        { label: "笔记", icon: "chat" },
                        { label: "我的", icon: "person" }
                    ]
                    delegate: NavigationDestination {
                        required property var modelData
                        required property int index
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        label: modelData.label
                        icon: modelData.icon
                        selected: narrow.viewModel.currentTab === index
                        onClicked: narrow.viewModel.selectTab(index)
                    }
                }
            }
        }
    }
}
