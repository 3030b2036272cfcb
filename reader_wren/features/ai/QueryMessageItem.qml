import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvik.Ui
import Wrenly.Ui

// One turn of the query sheet's conversation: a question in a filled box, or
// an answer (thinking, streaming, failed with its retry, or done with copy
// and retry).
Item {
    id: item

    required property int index
    required property string role
    required property string content
    required property string mode
    required property bool isLast
    property var host

    readonly property var model_: host ? host.viewModel : null
    readonly property bool streaming: item.isLast && model_ && model_.loading
    readonly property bool failed: item.isLast && model_ && !model_.loading && model_.error !== ""
    readonly property bool explore: item.mode === "explore"

    implicitHeight: item.role === "user" ? question.implicitHeight : answer.implicitHeight

    Rectangle {
        id: question
        visible: item.role === "user"
        width: parent.width
        implicitHeight: questionRow.implicitHeight + 20
        radius: 12
        color: item.host.fill
        RowLayout {
            id: questionRow
            anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; leftMargin: 12; rightMargin: 12 }
            spacing: 8
            TintedIcon {
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 2
                source: Qt.resolvedUrl("icons/chat_bubble.svg")
                size: 16
                color: item.host.secondary
            }
            Text {
                Layout.fillWidth: true
                text: item.content
                font.pixelSize: 14
                color: item.host.foreground
                wrapMode: Text.Wrap
            }
        }
    }

    RowLayout {
        id: answer
        visible: item.role !== "user"
        width: parent.width
        spacing: 10

        Rectangle {
            visible: item.explore
            Layout.fillHeight: true
            Layout.preferredWidth: 2.2
            color: item.host.accent
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 6

            Text {
                visible: item.explore
                text: "伴读探讨"
                font.pixelSize: 11
                font.weight: Font.DemiBold
                color: item.host.accent
            }

            Row {
                visible: item.content === "" && item.streaming
                spacing: 8
                BusyIndicator { width: 18; height: 18; running: parent.visible; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    text: "伴读思索中..."
                    font.pixelSize: 13
                    color: item.host.secondary
                    anchors.verticalCenter: parent.verticalCenter
                }
            }

            TextEdit {
                objectName: "query_answer_text"
                visible: item.content !== ""
                Layout.fillWidth: true
                text: item.content
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                font.pixelSize: item.explore ? 13 : 14
                color: item.host.foreground
                selectionColor: item.host.withAlpha(item.host.accent, 0.3)
                selectedTextColor: item.host.foreground
            }

            Rectangle {
                objectName: "query_error_box"
                visible: item.failed
                Layout.fillWidth: true
                implicitHeight: errorRow.implicitHeight + 16
                radius: 10
                color: Qt.rgba(0.86, 0.2, 0.17, 0.08)
                RowLayout {
                    id: errorRow
                    anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; leftMargin: 12; rightMargin: 6 }
                    TintedIcon { source: Qt.resolvedUrl("icons/error.svg"); size: 16; color: "#D93025" }
                    Text {
                        Layout.fillWidth: true
                        text: "请求失败：" + (item.model_ ? item.model_.error : "")
                        font.pixelSize: 13
                        color: item.host.foreground
                        wrapMode: Text.Wrap
                    }
                    Button {
                        objectName: "query_error_retry"
                        text: "重试"
                        flat: true
                        enabled: item.model_ && !item.model_.loading
                        onClicked: item.model_.retry(item.index)
                    }
                }
            }

            RowLayout {
                visible: !item.streaming && item.content !== ""
                Layout.fillWidth: true
                spacing: 4
                Item { Layout.fillWidth: true }
                AnswerAction {
                    text: "复制"
                    iconSource: Qt.resolvedUrl("icons/copy.svg")
                    tint: item.host.secondary
                    onClicked: item.model_.copyAnswer(item.index)
                }
                AnswerAction {
                    objectName: "query_answer_retry"
                    visible: item.isLast && !item.failed && item.model_ && !item.model_.loading
                    text: "重试"
                    iconSource: "qrc:/qt/qml/Wrenly/Ui/ui/icons/refresh.svg"
                    tint: item.host.secondary
                    onClicked: item.model_.retry(item.index)
                }
            }
        }
    }

    component AnswerAction: AbstractButton {
        id: action
        property string iconSource
        property color tint
        implicitHeight: 28
        implicitWidth: actionRow.implicitWidth + 12
        contentItem: Item {
            Row {
                id: actionRow
                anchors.centerIn: parent
                spacing: 3
                TintedIcon { source: action.iconSource; size: 14; color: action.tint; anchors.verticalCenter: parent.verticalCenter }
                Text { text: action.text; font.pixelSize: 12; color: action.tint; anchors.verticalCenter: parent.verticalCenter }
            }
        }
    }
}
