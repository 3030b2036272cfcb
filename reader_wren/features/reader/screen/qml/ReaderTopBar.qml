import QtQuick
import QtQuick.Controls
import Wrenly.Ui

// The desktop reader's 44 px bar: back, contents, search, the title, bookmark, focus.
Rectangle {
    id: bar
    property string title
    property string chapterTitle
    property color foreground: "black"
    property bool contentsOpen: false
    property bool focusMode: false
    property bool bookmarked: false
    signal back()
    signal toggleContents()
    signal search()
    signal toggleBookmark()
    signal toggleFocus()

    implicitHeight: 44
    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Qt.alpha(bar.foreground, 0.08) }

    component BarButton: ToolButton {
        id: button
        property string iconName
        property bool active: false
        property bool accent: false
        property string tip
        implicitWidth: 34; implicitHeight: 30
        ToolTip.text: tip; ToolTip.visible: hovered; ToolTip.delay: 400
        background: Rectangle { radius: 8; color: button.active ? Qt.alpha("#BC513B", 0.12) : (button.hovered ? Qt.alpha(bar.foreground, 0.06) : "transparent") }
        contentItem: Item {
            AppIcon {
                anchors.centerIn: parent
                name: button.iconName; width: 18; height: 18
                color: button.active || button.accent ? "#BC513B" : Qt.alpha(bar.foreground, 0.7)
            }
        }
    }

    Row {
        id: leading
        anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
        spacing: 2
        BarButton { objectName: "readerBack"; iconName: "arrow_back"; tip: "返回书架 (Esc)"; onClicked: bar.back() }
        BarButton { objectName: "readerContents"; iconName: "book_outlined"; tip: "目录与书签 (Ctrl+1)"; active: bar.contentsOpen; onClicked: bar.toggleContents() }
        BarButton { objectName: "readerSearch"; iconName: "search"; tip: "全文搜索 (Ctrl+F)"; onClicked: bar.search() }
    }
    Row {
        id: trailing
        anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
        spacing: 2
        BarButton { objectName: "readerBookmark"; iconName: bar.bookmarked ? "bookmark_filled" : "bookmark_outlined"; accent: bar.bookmarked; tip: "书签 (Ctrl+D)"; onClicked: bar.toggleBookmark() }
        BarButton { objectName: "readerFocus"; iconName: bar.focusMode ? "fullscreen_exit" : "fullscreen"; accent: bar.focusMode; tip: "专注模式 (F)"; onClicked: bar.toggleFocus() }
    }
    Text {
        objectName: "readerTitle"
        anchors { left: leading.right; right: trailing.left; leftMargin: 12; rightMargin: 12; verticalCenter: parent.verticalCenter }
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        text: "《" + bar.title + "》" + (bar.chapterTitle !== "" ? " · " + bar.chapterTitle : "")
        color: Qt.alpha(bar.foreground, 0.8)
        font.pixelSize: 13
    }
}
