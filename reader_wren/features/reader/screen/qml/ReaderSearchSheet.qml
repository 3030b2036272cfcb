import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wrenly.Ui
import Wrenly.ReaderScreen

// The full-text search of both readers: a field, a hint and the hits of the
// last query, shown as they arrive. Choosing a hit reports its location.
Item {
    id: sheet
    objectName: "searchSheet"
    required property ReaderSearchModel model
    property color textColor: "black"
    signal resultChosen(string cfi)

    function focusField() { field.forceActiveFocus() }
    Component.onCompleted: {
        const initial = model.takeInitialQuery()
        if (initial !== "") {
            field.text = initial
            Qt.callLater(() => sheet.model.search(field.text))
        }
        field.forceActiveFocus()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            TextField {
                id: field
                objectName: "searchField"
                Layout.fillWidth: true
                placeholderText: "搜索全书关键词..."
                leftPadding: 30
                rightPadding: sheet.model.lastQuery !== "" ? 30 : 8
                onAccepted: sheet.model.search(text)
                AppIcon { x: 8; anchors.verticalCenter: parent.verticalCenter; name: "search"; width: 16; height: 16; color: Qt.alpha(sheet.textColor, 0.5) }
                ToolButton {
                    visible: sheet.model.lastQuery !== ""
                    anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                    implicitWidth: 28; implicitHeight: 28
                    contentItem: Item { AppIcon { anchors.centerIn: parent; name: "close"; width: 14; height: 14; color: Qt.alpha(sheet.textColor, 0.5) } }
                    onClicked: { field.text = ""; sheet.model.clear() }
                }
            }
            Button {
                objectName: "searchButton"
                text: "搜索"
                flat: true
                onClicked: sheet.model.search(field.text)
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            AppIcon { name: "info"; width: 14; height: 14; color: Qt.alpha(sheet.textColor, 0.5) }
            Text {
                Layout.fillWidth: true
                text: "点击搜索结果跳转后，页面底部将提供悬浮胶囊一键返回原进度"
                wrapMode: Text.Wrap
                color: Qt.alpha(sheet.textColor, 0.55); font.pixelSize: 12
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Qt.alpha(sheet.textColor, 0.1) }
        // A list cut at its cap says so: it is not every hit of the book.
        Rectangle {
            objectName: "searchCutNotice"
            visible: sheet.model.cutNotice !== ""
            Layout.fillWidth: true
            implicitHeight: cutText.implicitHeight + 12
            radius: 8
            color: Qt.alpha("#BC513B", 0.1)
            Text {
                id: cutText
                anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 8 }
                text: sheet.model.cutNotice
                wrapMode: Text.Wrap
                color: sheet.textColor; font.pixelSize: 12
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Column {
                anchors.centerIn: parent
                spacing: 10
                visible: sheet.model.statusText !== ""
                BusyIndicator { anchors.horizontalCenter: parent.horizontalCenter; running: visible; visible: sheet.model.searching }
                Text {
                    objectName: "searchStatus"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: sheet.model.statusText
                    color: Qt.alpha(sheet.textColor, 0.55); font.pixelSize: 13
                }
            }
            ListView {
                id: results
                objectName: "searchResults"
                anchors.fill: parent
                clip: true
                model: sheet.model.results
                ScrollBar.vertical: ScrollBar {}
                footer: Text {
                    visible: sheet.model.searching && results.count > 0
                    width: results.width; height: visible ? 32 : 0
                    horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                    text: "正在遍历全书检索中..."
                    color: Qt.alpha(sheet.textColor, 0.5); font.pixelSize: 12
                }
                delegate: Item {
                    required property var modelData
                    objectName: "searchResult"
                    width: results.width
                    height: excerpt.implicitHeight + 20
                    Text {
                        id: excerpt
                        x: 8; y: 10
                        width: parent.width - 16
                        text: modelData.excerpt
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap; maximumLineCount: 3; elide: Text.ElideRight
                        color: sheet.textColor; font.pixelSize: 14
                    }
                    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Qt.alpha(sheet.textColor, 0.08) }
                    TapHandler { onTapped: sheet.resultChosen(modelData.cfi) }
                }
            }
        }
    }
}
