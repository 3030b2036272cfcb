import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvik.Ui

// Around the app shell: after the first frame it runs the kit's start-up work
// once (remote configuration, update offer, changelog, announcements) and
// shows a notice or the update bar floating above the bottom edge.
FocusScope {
    id: gate
    default property Component content
    property int campaignDelayMs: 1800
    property real bottomBarOffset: 16

    AccountStartupGateModel {
        id: startup
        objectName: "accountStartupModel"
        campaignDelayMs: gate.campaignDelayMs
    }

    Connections {
        id: firstFrame
        target: gate.Window.window
        function onFrameSwapped() {
            firstFrame.enabled = false
            startup.start()
        }
    }

    Loader {
        anchors.fill: parent
        focus: true
        sourceComponent: gate.content
    }

    Loader {
        id: bar
        objectName: "startupBottomBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.bottomMargin: gate.bottomBarOffset
        readonly property bool noticeShown: startup.notice.title !== undefined
        active: noticeShown || startup.updateBarVisible
        sourceComponent: noticeShown ? noticeBar : updateBar
    }

    Component {
        id: noticeBar
        StartupBar {
            objectName: "campaignNoticeBar"
            badge: "📣"
            title: startup.notice.title || ""
            subtitle: startup.notice.subtitle || "点击了解活动详情"
            pill: startup.notice.actionText || "先看看"
            onTapped: startup.openNotice()
            onCloseRequested: startup.closeNotice()
        }
    }
    Component {
        id: updateBar
        StartupBar {
            objectName: "updateBar"
            badge: "⇪"
            title: "发现新版本 " + startup.updateVersionText
            subtitle: "点击查看更新内容"
            pill: "立即查看"
            onTapped: startup.openUpdate()
            onCloseRequested: startup.closeUpdateBar()
        }
    }
}
