import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvik.Ui

// The update offer: the version, the changes, "立即更新", and for an optional
// offer "稍后再说" and "忽略此版本". A forced one closes only by updating.
BoomSheet {
    id: sheet
    property string versionText
    property string changelog
    property bool forced: false
    // Why the last "立即更新" could not open the page.
    property string error
    readonly property var lines: UpdatePromptText.lines(sheet.changelog)

    closable: sheet.forced ? Boom.Forced : Boom.Gated
    showClose: false
    maxHeightRatio: 0.72

    RowLayout {
        Layout.fillWidth: true
        ColumnLayout {
            spacing: 4
            Text {
                textFormat: Text.PlainText
                text: sheet.forced ? "重要更新" : "发现更新"
                font.pixelSize: 11
                font.weight: Font.Bold
                font.letterSpacing: 3
                color: sheet.forced ? "#FA704A" : UiPalette.secondaryText
            }
            RowLayout {
                spacing: 8
                Text {
                    textFormat: Text.PlainText
                    text: sheet.versionText
                    font.pixelSize: 27
                    font.weight: Font.ExtraBold
                    color: UiPalette.dark ? "white" : "#1C1C1E"
                }
                Rectangle {
                    visible: !sheet.forced
                    implicitWidth: newText.implicitWidth + 12
                    implicitHeight: 20
                    radius: 6
                    color: Qt.rgba(UiPalette.primary.r, UiPalette.primary.g, UiPalette.primary.b, 0.1)
                    Text { id: newText; anchors.centerIn: parent; text: "NEW"; font.pixelSize: 11; font.weight: Font.Bold; color: UiPalette.primary }
                }
            }
        }
        Item { Layout.fillWidth: true }
        ToolButton {
            visible: !sheet.forced
            Layout.alignment: Qt.AlignTop
            text: "×"
            font.pixelSize: 20
            Accessible.name: "关闭"
            onClicked: sheet.finish(UpdateSheet.Later)
        }
    }
    Rectangle { Layout.fillWidth: true; Layout.topMargin: 12; Layout.bottomMargin: 12; height: 1; color: Qt.rgba(0.5, 0.5, 0.5, 0.2) }
    Repeater {
        model: sheet.lines.length > 0 ? sheet.lines : ["新版本已发布，建议更新后体验。"]
        RowLayout {
            required property string modelData
            Layout.fillWidth: true
            spacing: 8
            Text {
                visible: sheet.lines.length > 0
                Layout.alignment: Qt.AlignTop
                text: "•"
                font.pixelSize: 14
                color: UiPalette.secondaryText
                opacity: 0.35
            }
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
    Text {
        objectName: "updateError"
        visible: sheet.error !== ""
        Layout.fillWidth: true
        Layout.topMargin: 16
        textFormat: Text.PlainText
        text: sheet.error
        font.pixelSize: 13
        wrapMode: Text.Wrap
        color: "#FA704A"
    }
    ActionButton {
        objectName: "updateNowButton"
        Layout.fillWidth: true
        Layout.topMargin: sheet.error !== "" ? 8 : 20
        text: "立即更新"
        onClicked: sheet.finish(UpdateSheet.Update)
    }
    Text {
        visible: sheet.forced
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 10
        text: "此版本为重要更新，需更新后才能继续使用"
        font.pixelSize: 12
        color: UiPalette.secondaryText
    }
    RowLayout {
        visible: !sheet.forced
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 6
        spacing: 24
        BoomButton {
            objectName: "updateLaterButton"
            look: BoomButton.Plain
            tone: UiPalette.dark ? Qt.rgba(1, 1, 1, 0.38) : "#9CA0A8"
            text: "稍后再说"
            onClicked: sheet.finish(UpdateSheet.Later)
        }
        BoomButton {
            objectName: "updateIgnoreButton"
            look: BoomButton.Plain
            tone: UiPalette.dark ? Qt.rgba(1, 1, 1, 0.38) : "#9CA0A8"
            text: "忽略此版本"
            onClicked: sheet.finish(UpdateSheet.Ignore)
        }
    }
}
