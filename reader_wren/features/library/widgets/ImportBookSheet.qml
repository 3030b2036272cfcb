import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvik.Ui
import Wrenly.Ui

// How books get into the library, and its two ways in. Each button closes
// the sheet with its choice ("pickFile", "scan"); a tap outside closes it
// with none.
BoomSheet {
    id: sheet
    title: "添加书籍"
    closable: Boom.Dismissible
    headerAction: Component {
        Rectangle {
            radius: 12
            color: AppTheme.primaryContainer
            implicitWidth: badgeRow.implicitWidth + 18
            implicitHeight: 26
            RowLayout {
                id: badgeRow
                anchors.centerIn: parent
                spacing: 4
                AppIcon { name: "book_outlined"; size: 14; color: AppTheme.onPrimaryContainer }
                Text {
                    text: "支持 .epub / .pdf"
                    font.pixelSize: 12
                    color: AppTheme.onPrimaryContainer
                }
            }
        }
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: hint.implicitHeight + 28
        radius: 10
        color: Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.06)
        border.width: 1
        border.color: Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.18)
        ColumnLayout {
            id: hint
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 14 }
            spacing: 6
            RowLayout {
                spacing: 6
                AppIcon { name: "lightbulb"; size: 18; color: AppTheme.primary }
                Text {
                    text: "如何获取与导入？"
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: AppTheme.onSurface
                }
            }
            Repeater {
                model: [
                    "• 通过手机浏览器或网盘下载 EPUB 电子书到本地，点击下方按钮选取；",
                    "• 选择一个本地文件夹扫描，列出其中的 EPUB 后批量导入；",
                    "• 在微信、文件管理或第三方应用中，长按文件选择「用其他应用打开」并直接发送给Wrenly。"
                ]
                delegate: Text {
                    required property string modelData
                    Layout.fillWidth: true
                    text: modelData
                    font.pixelSize: 13
                    lineHeight: 1.4
                    color: AppTheme.onSurfaceVariant
                    wrapMode: Text.Wrap
                }
            }
        }
    }
    BoomButton {
        objectName: "import_pick_button"
        Layout.fillWidth: true
        Layout.topMargin: 16
        text: "选择本地 EPUB 文件导入"
        iconSource: Qt.resolvedUrl("../../../ui/icons/file_open.svg")
        onClicked: sheet.finish("pickFile")
    }
    BoomButton {
        objectName: "import_scan_button"
        Layout.fillWidth: true
        Layout.topMargin: 10
        Layout.bottomMargin: 4
        look: BoomButton.Outlined
        text: "扫描本地书籍导入"
        iconSource: Qt.resolvedUrl("../../../ui/icons/search.svg")
        onClicked: sheet.finish("scan")
    }
}
