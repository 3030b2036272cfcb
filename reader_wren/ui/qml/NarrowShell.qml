import QtQuick
import QtQuick.Layouts
import Wrenly.Ui
import Wrenly.Shell

// The narrow window's shell: all three tabs stay alive, the bar picks one.
// Its tab lives and dies with it, so coming back from the desktop shell
// starts on 书架.
FocusScope {
    id: narrow
    objectName: "narrowShell"
    property var initialBook: null
    readonly property NarrowShellViewModel viewModel: tabs

    NarrowShellViewModel {
        id: tabs
        onNotebookRefreshRequested: notebook.refresh()
        onMineRefreshRequested: mine.refresh()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: tabs.currentTab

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
                        selected: tabs.currentTab === index
                        onClicked: tabs.selectTab(index)
                    }
                }
            }
        }
    }
}
