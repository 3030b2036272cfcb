import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvik.Ui

// Sends a problem report or a suggestion, with up to three screenshots and,
// for a problem report, an excerpt of the app's log.
KitPage {
    id: page
    pageTitle: "意见反馈"

    FeedbackViewModel {
        id: feedback
        near: page
        Component.onCompleted: prefillContact()
    }

    barActions: [
        BoomButton { objectName: "feedbackHistoryButton"; look: BoomButton.Plain; text: "我的反馈"; onClicked: feedback.openHistory() }
    ]

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 40
        clip: true
        ScrollBar.vertical: ScrollBar {}
        ColumnLayout {
            id: column
            x: Math.max(20, (page.width - width) / 2)
            y: 4
            width: Math.min(640, page.width - 40)
            spacing: 12
            Text {
                Layout.fillWidth: true
                text: "遇到问题、想提建议，都可以直接写在这里。提交后我会收到，处理后你可以在「我的反馈」里看到进展。"
                font.pixelSize: 14
                lineHeight: 1.4
                wrapMode: Text.Wrap
                color: UiPalette.secondaryText
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                Repeater {
                    model: ["🐞 问题上报", "💡 产品建议"]
                    AbstractButton {
                        required property string modelData
                        required property int index
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        implicitHeight: 46
                        onClicked: feedback.kind = index
                        background: Rectangle {
                            radius: 12
                            color: feedback.kind === index ? UiPalette.primary : (UiPalette.dark ? "#1C1C1E" : "white")
                            border.width: feedback.kind === index ? 0 : 1
                            border.color: Qt.rgba(0.5, 0.5, 0.5, 0.25)
                        }
                        contentItem: Text {
                            text: modelData
                            font.pixelSize: 15
                            font.weight: Font.DemiBold
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            color: feedback.kind === index ? "white" : UiPalette.onSurface
                        }
                    }
                }
            }
            Text {
                Layout.fillWidth: true
                text: "问题上报：崩溃闪退、界面异常、数据丢失等使用问题；产品建议：希望新增或优化的功能"
                font.pixelSize: 12
                wrapMode: Text.Wrap
                color: UiPalette.secondaryText
            }
            KitTextField {
                Layout.fillWidth: true
                label: "标题（必填）"
                placeholder: "一句话概括问题或建议"
                maximumLength: 30
                text: feedback.title
                onEdited: (value) => feedback.title = value
            }
            Text { text: "详细内容（必填）"; font.pixelSize: 13; font.weight: Font.Medium; color: UiPalette.secondaryText }
            ScrollView {
                Layout.fillWidth: true
                Layout.preferredHeight: 140
                TextArea {
                    id: contentArea
                    text: feedback.content
                    placeholderText: "操作步骤写得越详细、问题说得越清楚，就越容易解决"
                    wrapMode: TextEdit.Wrap
                    font.pixelSize: 15
                    leftPadding: 14
                    rightPadding: 14
                    topPadding: 12
                    onTextChanged: {
                        if (text.length > 500)
                            text = text.substring(0, 500)
                        if (feedback.content !== text)
                            feedback.content = text
                    }
                    background: Rectangle {
                        radius: 14
                        color: UiPalette.dark ? "#1C1C1E" : "white"
                        border.width: 1.5
                        border.color: contentArea.activeFocus ? UiPalette.primary : (UiPalette.dark ? "#3A3A3C" : "#E5E7EB")
                    }
                }
            }
            KitTextField {
                Layout.fillWidth: true
                label: "联系方式（选填）"
                placeholder: "邮箱 / 微信，方便我回复你"
                maximumLength: 50
                text: feedback.contact
                onEdited: (value) => feedback.contact = value
            }
            Text { text: "问题截图（选填，最多 3 张，自动压缩）"; font.pixelSize: 13; font.weight: Font.Medium; color: UiPalette.secondaryText }
            Flow {
                Layout.fillWidth: true
                spacing: 10
                Repeater {
                    model: feedback.images
                    Item {
                        required property var modelData
                        required property int index
                        width: 68; height: 68
                        Image {
                            anchors.fill: parent
                            source: modelData.source
                            fillMode: Image.PreserveAspectCrop
                            sourceSize.width: 136
                        }
                        ToolButton {
                            anchors.right: parent.right
                            anchors.top: parent.top
                            anchors.margins: -10
                            text: "×"
                            enabled: !feedback.submitting
                            Accessible.name: "移除"
                            onClicked: feedback.removeImage(index)
                        }
                    }
                }
                AbstractButton {
                    objectName: "feedbackAddImage"
                    visible: feedback.images.length < 3
                    width: 68; height: 68
                    enabled: !feedback.submitting
                    onClicked: feedback.pickImages()
                    background: Rectangle { radius: 10; color: "transparent"; border.width: 1; border.color: Qt.rgba(0.5, 0.5, 0.5, 0.4) }
                    contentItem: Column {
                        topPadding: 12
                        Text { anchors.horizontalCenter: parent.horizontalCenter; text: "+"; font.pixelSize: 22; color: UiPalette.secondaryText }
                        Text { anchors.horizontalCenter: parent.horizontalCenter; text: feedback.images.length + "/3"; font.pixelSize: 11; color: UiPalette.secondaryText }
                    }
                }
            }
            CheckBox {
                visible: feedback.kind === 0
                checked: feedback.attachLog
                onToggled: feedback.attachLog = checked
                text: "附带最近的使用日志帮助定位问题（不含你的笔记内容，可取消）"
                font.pixelSize: 13
            }
            Text { text: feedback.deviceLine; font.pixelSize: 12; color: UiPalette.secondaryText }
            ActionButton {
                objectName: "feedbackSubmitButton"
                Layout.fillWidth: true
                text: "提交反馈"
                loading: feedback.submitting
                onClicked: feedback.submit()
            }
            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 12
                BoomButton { look: BoomButton.Plain; text: "加作者微信"; onClicked: feedback.showWechat() }
                BoomButton { look: BoomButton.Plain; text: "邮件反馈"; onClicked: feedback.openMail() }
                BoomButton { look: BoomButton.Plain; text: "发送日志文件"; onClicked: feedback.exportLog() }
            }
        }
    }
}
