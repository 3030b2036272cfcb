import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Morvik.Ui
import Wrenly.Ui

// The Markdown of the notebooks, selectable, with "复制 Markdown"; closing it
// any other way copies nothing.
Popup {
    id: dialog
    property DialogRequest request: null
    property string title
    property string markdown
    property bool copied: false

    onClosed: {
        if (dialog.request && dialog.copied)
            dialog.request.accept(true)
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(720, (parent ? parent.width : 720) - 48)
    height: Math.min(640, (parent ? parent.height : 640) * 0.86)
    modal: true
    focus: true
    padding: 20
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    Material.theme: AppTheme.dark ? Material.Dark : Material.Light
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, AppTheme.dark ? 0.56 : 0.34) }
    background: Rectangle { radius: 16; color: AppTheme.surface }

    contentItem: ColumnLayout {
        spacing: 14
        Text {
            Layout.fillWidth: true
            text: dialog.title
            elide: Text.ElideRight
            font.pixelSize: 18
            font.weight: Font.DemiBold
            color: AppTheme.onSurface
        }
        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            TextArea {
                objectName: "markdownText"
                text: dialog.markdown
                readOnly: true
                selectByMouse: true
                wrapMode: TextArea.Wrap
                font.family: "Noto Sans Mono CJK SC"
                font.pixelSize: 13
                color: AppTheme.onSurface
                background: Rectangle {
                    radius: 8
                    color: AppTheme.dark ? Qt.rgba(1, 1, 1, 0.05) : Qt.rgba(0, 0, 0, 0.035)
                }
            }
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8
            BoomButton {
                look: BoomButton.Plain
                text: "关闭"
                onClicked: dialog.close()
            }
            BoomButton {
                objectName: "copyMarkdownButton"
                text: "复制 Markdown"
                onClicked: {
                    dialog.copied = true
                    dialog.close()
                }
            }
        }
    }
}
