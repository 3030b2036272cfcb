import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvik.Ui
import Wrenly.Ui

// The reader's Markdown export, as the page of the desktop modal frame: the
// text to read or select, "关闭", and "复制全部", which ends the frame with
// true so the reader copies the text and says so.
FocusScope {
    id: page
    objectName: "markdownExportPage"

    property string text
    readonly property var frame: page.StackView.view ? page.StackView.view.modalFrame : null

    focus: true
    StackView.onActivated: page.forceActiveFocus()

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        anchors.topMargin: 4
        spacing: 14

        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            TextArea {
                objectName: "markdownExportText"
                text: page.text
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                font.family: "monospace"
                font.pixelSize: 13
                color: AppTheme.onSurface
                background: Rectangle {
                    radius: 8
                    color: Qt.alpha(AppTheme.onSurface, 0.04)
                    border.color: Qt.alpha(AppTheme.onSurface, 0.08)
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            Item { Layout.fillWidth: true }
            BoomButton {
                objectName: "markdownExportClose"
                look: BoomButton.Outlined
                tone: "#BC513B"
                text: "关闭"
                onClicked: if (page.frame) page.frame.close()
            }
            BoomButton {
                objectName: "markdownExportCopy"
                tone: "#BC513B"
                iconSource: "qrc:/qt/qml/Wrenly/Ui/ui/icons/copy.svg"
                text: "复制全部"
                onClicked: if (page.frame) page.frame.finish(true)
            }
        }
    }
}
