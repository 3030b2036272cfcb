import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvik.Ui

// The changes of a version, by section. A long press on the version copies a
// text to post in chat groups; "知道了" or the close button close the sheet.
BoomSheet {
    id: sheet
    property string version
    property string date
    property var sections: []
    property string changelogUrl

    showClose: false
    maxHeightRatio: 0.72

    ChangelogShareModel {
        id: share
        version: sheet.version
        date: sheet.date
        sections: sheet.sections
    }

    RowLayout {
        Layout.fillWidth: true
        ColumnLayout {
            spacing: 4
            Text {
                text: "更新日志"
                font.pixelSize: 11
                font.weight: Font.DemiBold
                font.letterSpacing: 3
                color: UiPalette.secondaryText
            }
            RowLayout {
                spacing: 10
                Text {
                    objectName: "changelogVersion"
                    textFormat: Text.PlainText
                    text: "v" + sheet.version
                    font.pixelSize: 27
                    font.weight: Font.ExtraBold
                    color: UiPalette.dark ? "white" : "#1C1C1E"
                    MouseArea {
                        anchors.fill: parent
                        onPressAndHold: share.copyShareText()
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    visible: sheet.date !== ""
                    text: sheet.date
                    font.pixelSize: 13
                    color: UiPalette.secondaryText
                }
            }
        }
        Item { Layout.fillWidth: true }
        ToolButton {
            Layout.alignment: Qt.AlignTop
            text: "×"
            font.pixelSize: 20
            Accessible.name: "关闭"
            onClicked: sheet.close()
        }
    }
    Rectangle { Layout.fillWidth: true; Layout.topMargin: 12; Layout.bottomMargin: 8; height: 1; color: Qt.rgba(0.5, 0.5, 0.5, 0.2) }
    Text {
        visible: sheet.sections.length === 0
        text: "本次更新包含稳定性与体验优化。"
        font.pixelSize: 14
        color: UiPalette.secondaryText
    }
    Repeater {
        model: sheet.sections
        ColumnLayout {
            required property var modelData
            Layout.fillWidth: true
            Layout.topMargin: 10
            spacing: 4
            RowLayout {
                spacing: 8
                Rectangle { width: 7; height: 7; radius: 4; color: UiPalette.dark ? modelData.darkColor : modelData.lightColor }
                Text {
                    textFormat: Text.PlainText
                    text: modelData.title
                    font.pixelSize: 13
                    font.weight: Font.Bold
                    font.letterSpacing: 0.3
                    color: UiPalette.secondaryText
                }
            }
            Repeater {
                model: modelData.items
                RowLayout {
                    required property string modelData
                    Layout.fillWidth: true
                    spacing: 8
                    Text { Layout.alignment: Qt.AlignTop; text: "•"; font.pixelSize: 14; color: UiPalette.secondaryText; opacity: 0.35 }
                    Text {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        text: modelData
                        font.pixelSize: 14
                        lineHeight: 1.6
                        wrapMode: Text.Wrap
                        color: UiPalette.secondaryText
                    }
                }
            }
        }
    }
    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: 20
        spacing: 12
        BoomButton {
            visible: sheet.changelogUrl !== ""
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            look: BoomButton.Outlined
            text: "查看完整更新日志"
            onClicked: MorvikBrowser.open(sheet.changelogUrl, "更新日志")
        }
        AbstractButton {
            id: doneButton
            objectName: "changelogDoneButton"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            implicitHeight: 50
            text: "知道了"
            onClicked: sheet.close()
            background: Rectangle { radius: 14; color: UiPalette.dark ? Qt.rgba(1, 1, 1, 0.12) : "#F1F2F4" }
            contentItem: Text {
                textFormat: Text.PlainText
                text: doneButton.text
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: UiPalette.onSurface
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
    }
    Rectangle {
        parent: sheet.contentItem
        visible: share.toast !== ""
        x: (parent.width - width) / 2
        y: 10
        implicitWidth: toastText.implicitWidth + 28
        implicitHeight: 32
        radius: 999
        color: UiPalette.dark ? Qt.rgba(1, 1, 1, 0.16) : "#E61C1C1E"
        Text { id: toastText; textFormat: Text.PlainText; anchors.centerIn: parent; text: share.toast; font.pixelSize: 12; font.weight: Font.Medium; color: "white" }
    }
}
