import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvik.Ui
import Wrenly.Ui
import Wrenly.Library

// "扫描导入": finds the books below a folder, marks those already on the
// shelf, and imports the ticked ones in one batch. The page cannot be left
// while an import runs; after it, the page closes and the outcome shows over
// the library.
Page {
    id: page
    objectName: "BookScanPage"
    property var request
    readonly property BookScanViewModel viewModel: scan

    function close() {
        if (scan.importing)
            return
        if (StackView.view)
            StackView.view.pop()
    }

    background: Rectangle { color: AppTheme.dark ? "black" : "#F7F7F8" }
    focus: true
    Keys.onEscapePressed: page.close()
    Keys.onBackPressed: page.close()

    BookScanViewModel {
        id: scan
        services: ScreenServices
        library: LibraryServices
        onFinished: page.close()
    }
    Component.onCompleted: scan.start()

    header: LibraryAppBar {
        title: "扫描导入"
        backEnabled: !scan.importing
        onBackRequested: page.close()

        ToolButton {
            objectName: "rescanButton"
            visible: !scan.scanning && !scan.importing && scan.hasLastFolder
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            ToolTip.visible: hovered
            ToolTip.text: "重新扫描"
            Accessible.name: "重新扫描"
            contentItem: Item {
                AppIcon { anchors.centerIn: parent; name: "refresh"; size: 22; color: AppTheme.onSurface }
            }
            onClicked: scan.rescanLastFolder()
        }
        ToolButton {
            objectName: "pickFolderButton"
            visible: !scan.scanning && !scan.importing
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            ToolTip.visible: hovered
            ToolTip.text: "选择文件夹"
            Accessible.name: "选择文件夹"
            contentItem: Item {
                TintedIcon { anchors.centerIn: parent; source: Qt.resolvedUrl("icons/folder_open.svg"); size: 22; color: AppTheme.onSurface }
            }
            onClicked: scan.pickFolderAndScan()
        }
    }

    // Idle (nothing scanned yet) and empty (a scan found nothing).
    ColumnLayout {
        objectName: "scanIdle"
        visible: !scan.importing && !scan.scanning && scan.results.length === 0
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 10
        AppIcon {
            Layout.alignment: Qt.AlignHCenter
            name: "search"
            size: 64
            color: AppTheme.onSurfaceVariant
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: scan.scanCompleted ? "该文件夹没有 EPUB" : "扫描本地书籍"
            font.pixelSize: 20
            font.weight: Font.DemiBold
            color: AppTheme.onSurface
        }
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: scan.scanCompleted ? "换一个存放电子书的文件夹，或扫描整个设备"
                                     : "选择一个文件夹（如「下载/Download」），\n列出其中的 EPUB 后勾选导入。"
            font.pixelSize: 14
            lineHeight: 1.3
            color: AppTheme.onSurfaceVariant
        }
        BoomButton {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 10
            visible: !scan.scanCompleted && scan.hasLastFolder
            look: BoomButton.Outlined
            text: "重扫「" + scan.lastFolderName + "」"
            onClicked: scan.rescanLastFolder()
        }
        BoomButton {
            objectName: "idlePickFolder"
            Layout.alignment: Qt.AlignHCenter
            look: BoomButton.Outlined
            text: scan.scanCompleted ? "换一个文件夹" : "选择文件夹"
            onClicked: scan.pickFolderAndScan()
        }
    }

    ColumnLayout {
        objectName: "scanRunning"
        visible: !scan.importing && scan.scanning
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 10
        BusyIndicator { Layout.alignment: Qt.AlignHCenter; running: parent.visible }
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideMiddle
            text: "正在扫描「" + scan.scopeLabel + "」"
            font.pixelSize: 16
            color: AppTheme.onSurface
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: "包含子文件夹，稍等片刻"
            font.pixelSize: 13
            color: AppTheme.onSurfaceVariant
        }
        Button {
            Layout.alignment: Qt.AlignHCenter
            flat: true
            enabled: !scan.cancelling
            text: scan.cancelling ? "正在取消…" : "取消"
            onClicked: scan.cancelScan()
        }
    }

    ColumnLayout {
        objectName: "scanImporting"
        visible: scan.importing
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 12
        ProgressBar {
            Layout.fillWidth: true
            indeterminate: scan.importProgress < 0
            value: Math.max(0, scan.importProgress)
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: "正在导入所选 " + scan.importTotal + " 本"
            font.pixelSize: 16
            color: AppTheme.onSurface
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: "导入的书籍会复制进书架"
            font.pixelSize: 13
            color: AppTheme.onSurfaceVariant
        }
    }

    ColumnLayout {
        visible: !scan.importing && !scan.scanning && scan.results.length > 0
        anchors.fill: parent
        spacing: 0
        Text {
            objectName: "scanHeader"
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.topMargin: 4
            Layout.bottomMargin: 8
            text: scan.header
            font.pixelSize: 13
            color: AppTheme.onSurfaceVariant
        }
        ListView {
            id: results
            objectName: "scanResults"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            focus: true
            keyNavigationEnabled: true
            model: scan.results
            ScrollBar.vertical: ScrollBar {}
            // Every tick replaces the rows: the list stays where the reader was.
            KeepsScrollOnReload { view: results }
            delegate: ItemDelegate {
                id: row
                required property var modelData
                objectName: "scanRow"
                width: results.width
                height: 64
                enabled: !modelData.onShelf
                focusPolicy: Qt.StrongFocus
                Accessible.name: modelData.title
                onClicked: scan.toggle(modelData.uri)
                contentItem: RowLayout {
                    spacing: 12
                    Item {
                        Layout.leftMargin: 8
                        Layout.preferredWidth: 28
                        Layout.preferredHeight: 28
                        CheckBox {
                            anchors.centerIn: parent
                            visible: !row.modelData.onShelf
                            checked: row.modelData.selected
                            onClicked: scan.toggle(row.modelData.uri)
                        }
                        TintedIcon {
                            anchors.centerIn: parent
                            visible: row.modelData.onShelf
                            source: Qt.resolvedUrl("icons/check_circle.svg")
                            size: 22
                            color: AppTheme.outline
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Text {
                            Layout.fillWidth: true
                            text: row.modelData.title
                            font.pixelSize: 15
                            color: row.modelData.onShelf ? AppTheme.outline : AppTheme.onSurface
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                        Text {
                            Layout.fillWidth: true
                            text: row.modelData.detail
                            font.pixelSize: 12
                            color: AppTheme.onSurfaceVariant
                            elide: Text.ElideMiddle
                            maximumLineCount: 1
                        }
                    }
                    Text {
                        Layout.rightMargin: 16
                        visible: row.modelData.onShelf
                        text: "已在书架"
                        font.pixelSize: 12
                        color: AppTheme.outline
                    }
                }
            }
        }
    }

    footer: Rectangle {
        visible: scan.showImportBar
        implicitHeight: visible ? 82 : 0
        color: AppTheme.dark ? "black" : "#F7F7F8"
        BoomButton {
            objectName: "importSelectedButton"
            anchors { fill: parent; leftMargin: 20; rightMargin: 20; topMargin: 12; bottomMargin: 20 }
            enabled: scan.selectedCount > 0
            text: "导入所选（" + scan.selectedCount + "）"
            iconSource: "qrc:/qt/qml/Wrenly/Ui/ui/icons/download.svg"
            onClicked: scan.importSelected()
        }
    }
}
