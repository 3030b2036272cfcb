import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Morvik.Ui

// The one frame of the app's small modal conversations: a centred dialog with
// an optional header, the content and a button bar. A sheet file declares its
// content inside and its buttons in `actions`; the UI host opens it and
// `finish(value)` closes it with a result. Escape, a tap outside and the close
// button close it without one, as `closable` allows.
//
//   BoomSheet {
//       title: "编辑信息"
//       closable: Boom.Prompted
//       actions: [ BoomAction { label: "保存"; onTriggered: sheet.finish(value) } ]
//       Text { text: "…" }
//   }
Popup {
    id: sheet

    property DialogRequest request: null
    property string title
    property string subtitle
    property string titleIcon
    // Extra views at the right of the header, before the close button.
    property Component headerAction: null
    property int closable: Boom.Dismissible
    property bool showClose: true
    property bool contentScrolls: true
    property real maxHeightRatio: 0.86
    property list<BoomAction> actions
    default property alias content: body.data

    property bool resultGiven: false
    property var result

    // Closes the sheet with `value` as its result. The result is handed over
    // once the sheet has closed, so what the caller opens next opens over
    // the screen, not over the closing sheet.
    function finish(value) {
        sheet.resultGiven = true
        sheet.result = value
        sheet.close()
    }

    onClosed: {
        if (sheet.request && sheet.resultGiven)
            sheet.request.accept(sheet.result)
    }

    readonly property var closingRules: BoomRules.closingRules(sheet.closable)
    readonly property bool hasHeader: sheet.title !== "" || sheet.subtitle !== "" || sheet.headerAction !== null
    readonly property bool closeButtonShown: BoomRules.showsCloseButton(sheet.closable, sheet.showClose, sheet.title !== "")
    readonly property real sideMargin: 20
    readonly property real maxHeight: (parent ? parent.height : 800) * sheet.maxHeightRatio

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    padding: 0
    closePolicy: (sheet.closingRules.escapeCloses ? Popup.CloseOnEscape : Popup.NoAutoClose)
                 | (sheet.closingRules.outsideTapCloses ? Popup.CloseOnPressOutside : Popup.NoAutoClose)
    width: Math.min(520, (parent ? parent.width : 520) - 32)
    height: Math.min(implicitHeight, sheet.maxHeight)
    Material.theme: UiPalette.dark ? Material.Dark : Material.Light
    Material.accent: UiPalette.primary
    Material.primary: UiPalette.primary

    Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, UiPalette.dark ? 0.56 : 0.34)
    }
    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 160; easing.type: Easing.OutCubic }
        NumberAnimation { property: "scale"; from: 0.97; to: 1; duration: 160; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 120; easing.type: Easing.InCubic }
    }

    background: Rectangle {
        radius: 20
        color: UiPalette.surface
        // A near-black sheet over a dimmed black page needs an edge to be seen.
        border.width: UiPalette.dark ? 1 : 0
        border.color: Qt.rgba(1, 1, 1, 0.08)
    }

    contentItem: ColumnLayout {
        spacing: 0

        RowLayout {
            id: header
            visible: sheet.hasHeader
            Layout.fillWidth: true
            Layout.leftMargin: sheet.sideMargin
            Layout.rightMargin: sheet.closeButtonShown ? 10 : sheet.sideMargin
            Layout.topMargin: 16
            Layout.bottomMargin: 8
            spacing: 10

            TintedIcon {
                visible: sheet.titleIcon !== ""
                source: sheet.titleIcon
                size: 24
                color: UiPalette.primary
                Layout.alignment: Qt.AlignTop
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    visible: sheet.title !== ""
                    text: sheet.title
                    font.pixelSize: 18
                    font.weight: Font.DemiBold
                    color: UiPalette.onSurface
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    visible: sheet.subtitle !== ""
                    text: sheet.subtitle
                    font.pixelSize: 13
                    color: UiPalette.secondaryText
                    wrapMode: Text.Wrap
                }
            }
            Loader {
                active: sheet.headerAction !== null
                sourceComponent: sheet.headerAction
                Layout.alignment: Qt.AlignVCenter
            }
            ToolButton {
                visible: sheet.closeButtonShown
                Layout.preferredWidth: 36
                Layout.preferredHeight: 36
                Layout.alignment: Qt.AlignTop
                padding: 0
                ToolTip.visible: hovered
                ToolTip.text: "关闭"
                Accessible.name: "关闭"
                contentItem: Item {
                    TintedIcon {
                        anchors.centerIn: parent
                        source: "../icons/close.svg"
                        size: 20
                        color: UiPalette.secondaryText
                    }
                }
                onClicked: sheet.close()
            }
        }

        Flickable {
            id: scroller
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: contentHeight
            clip: true
            contentWidth: width
            contentHeight: bodyFrame.implicitHeight
            interactive: sheet.contentScrolls && contentHeight > height
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: scroller.interactive ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

            Item {
                id: bodyFrame
                width: scroller.width
                implicitHeight: body.implicitHeight + body.anchors.topMargin + body.anchors.bottomMargin
                ColumnLayout {
                    id: body
                    anchors {
                        left: parent.left
                        right: parent.right
                        top: parent.top
                        leftMargin: sheet.sideMargin
                        rightMargin: sheet.sideMargin
                        topMargin: sheet.hasHeader ? 4 : 24
                        bottomMargin: sheet.actions.length > 0 ? 12 : 24
                    }
                    spacing: 0
                }
            }
        }

        BoomActionsBar {
            visible: sheet.actions.length > 0
            actions: sheet.actions
            Layout.fillWidth: true
            Layout.leftMargin: sheet.sideMargin
            Layout.rightMargin: sheet.sideMargin
            Layout.bottomMargin: 16
        }
    }
}
