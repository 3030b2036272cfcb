import QtQuick
import QtQuick.Layouts
import Morvik.Ui
import Wrenly.Ui

// Asks once whether this installation uses the cloud drive the account
// brought from another app: the drive's summary in a tinted box, then what
// confirming means. Only its two buttons close it (true: use the drive).
BoomSheet {
    id: sheet
    property string summary
    property string appName
    readonly property color accent: UiPalette.primary

    title: "发现云盘配置"
    closable: Boom.Gated
    showClose: false
    actions: [
        BoomAction { label: "暂不使用"; style: Boom.Secondary; onTriggered: sheet.finish(false) },
        BoomAction { label: "使用"; style: Boom.Primary; onTriggered: sheet.finish(true) }
    ]

    Text {
        Layout.fillWidth: true
        text: "检测到你的账号已在其他Morvik应用配置过云盘："
        font.pixelSize: 14
        wrapMode: Text.Wrap
        color: UiPalette.onSurface
    }
    Rectangle {
        objectName: "cloudConfirmSummary"
        Layout.fillWidth: true
        Layout.topMargin: 10
        radius: 10
        color: Qt.rgba(sheet.accent.r, sheet.accent.g, sheet.accent.b, UiPalette.dark ? 0.18 : 0.08)
        implicitHeight: summaryText.implicitHeight + 24
        Text {
            id: summaryText
            anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 12 }
            text: sheet.summary
            font.pixelSize: 14
            font.weight: Font.Bold
            wrapMode: Text.Wrap
            color: sheet.accent
        }
    }
    Text {
        Layout.fillWidth: true
        Layout.topMargin: 10
        text: "确认后，" + (sheet.appName !== "" ? sheet.appName : "本应用")
              + " 的云同步将使用该云盘（上传/下载数据）。暂不开通，可稍后在设置中启用。"
        font.pixelSize: 14
        lineHeight: 1.4
        wrapMode: Text.Wrap
        color: UiPalette.secondaryText
    }
}
