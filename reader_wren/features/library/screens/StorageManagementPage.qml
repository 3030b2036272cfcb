import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvik.Ui
import Wrenly.Ui
import Wrenly.Library

// "存储管理": how much room the app's data folder takes, and clearing the
// reader's temporary cache. Pushed as a page, or shown inside the desktop
// settings centre (`showBack: false`), with the same rows either way.
Page {
    id: page
    property var request
    property bool showBack: true
    readonly property StorageManagementViewModel viewModel: storage

    function close() {
        if (StackView.view)
            StackView.view.pop()
    }

    background: Rectangle { color: AppTheme.dark ? "black" : "#F7F7F8" }
    focus: true
    Keys.onEscapePressed: page.close()

    StorageManagementViewModel {
        id: storage
        services: ScreenServices
        library: LibraryServices
    }
    Component.onCompleted: storage.start()

    header: LibraryAppBar {
        title: "存储管理"
        showBack: page.showBack
        onBackRequested: page.close()
    }

    Rectangle {
        anchors { top: parent.top; topMargin: 20; horizontalCenter: parent.horizontalCenter }
        width: Math.min(parent.width - 40, 720)
        implicitHeight: rows.implicitHeight
        radius: 10
        color: AppTheme.dark ? Qt.rgba(1, 1, 1, 0.06) : Qt.rgba(1, 1, 1, 0.85)
        ColumnLayout {
            id: rows
            anchors { left: parent.left; right: parent.right }
            spacing: 0
            RowLayout {
                Layout.fillWidth: true
                Layout.preferredHeight: 68
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                spacing: 14
                TintedIcon { source: Qt.resolvedUrl("icons/folder.svg"); size: 22; color: AppTheme.primary }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text { text: "本地沙盒存储占用"; font.pixelSize: 15; color: AppTheme.onSurface }
                    Text {
                        Layout.fillWidth: true
                        text: "书籍文件、封面与阅读数据都在本机"
                        font.pixelSize: 12
                        color: AppTheme.onSurfaceVariant
                        elide: Text.ElideRight
                    }
                }
                Text {
                    objectName: "storageSize"
                    text: storage.sizeLabel
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    color: AppTheme.onSurface
                }
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.leftMargin: 52
                Layout.rightMargin: 16
                implicitHeight: 1
                color: AppTheme.dark ? Qt.rgba(1, 1, 1, 0.08) : Qt.rgba(0, 0, 0, 0.06)
            }
            ItemDelegate {
                objectName: "cleanCacheRow"
                Layout.fillWidth: true
                implicitHeight: 68
                enabled: !storage.cleaning
                onClicked: storage.cleanReaderTempCache()
                contentItem: RowLayout {
                    spacing: 14
                    AppIcon { name: "cleaning"; size: 22; color: AppTheme.primary }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Text { text: "清理阅读临时缓存"; font.pixelSize: 15; color: AppTheme.onSurface }
                        Text {
                            Layout.fillWidth: true
                            text: "不影响书籍文件与阅读进度记录"
                            font.pixelSize: 12
                            color: AppTheme.onSurfaceVariant
                            elide: Text.ElideRight
                        }
                    }
                    BusyIndicator { visible: storage.cleaning; running: visible; implicitWidth: 22; implicitHeight: 22; padding: 0 }
                }
            }
        }
    }
}
