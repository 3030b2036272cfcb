import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Morvik.Ui
import Wrenly.Ui

// The desktop modal frame: a card centred over the dimmed window with a
// header (title, close button) and a navigator of its own. Escape goes back
// one page inside the card and closes it on the first page; a click outside
// closes it. Pages reach the frame as `StackView.view.modalFrame` and may
// close it with a value through `finish(value)`.
Popup {
    id: frame

    property DialogRequest request: null
    property string page
    property var pageProperties: ({})
    property string title
    property real preferredWidth: 560
    property real preferredHeight: 600
    property var surfaceColor: null

    readonly property bool dark: AppTheme.dark
    readonly property size cardSize: DesktopModalRules.cardSize(frame.preferredWidth, frame.preferredHeight,
                                                                parent ? parent.width : 0, parent ? parent.height : 0)
    readonly property color cardColor: frame.surfaceColor !== null && frame.surfaceColor !== undefined
                                       ? frame.surfaceColor : (frame.dark ? "#1A1917" : "#F7F7F8")
    readonly property color borderColor: Qt.rgba(AppTheme.outlineVariant.r, AppTheme.outlineVariant.g,
                                                 AppTheme.outlineVariant.b, 0.75)
    property bool resultGiven: false
    property var result

    // Closes the whole frame with `value` as its result.
    function finish(value) {
        frame.resultGiven = true
        frame.result = value
        frame.close()
    }

    // Back one page inside the card, or close the card on its first page.
    function handleEscape() {
        if (navigator.depth > 1)
            navigator.pop()
        else
            frame.close()
    }

    onClosed: {
        if (frame.request && frame.resultGiven)
            frame.request.accept(frame.result)
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: cardSize.width
    height: cardSize.height
    modal: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnPressOutside
    Material.theme: frame.dark ? Material.Dark : Material.Light
    Material.accent: AppTheme.primary

    Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, frame.dark ? 0.56 : 0.34)
        Accessible.name: "关闭弹窗"
    }
    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 160; easing.type: Easing.OutCubic }
        NumberAnimation { property: "scale"; from: 0.97; to: 1; duration: 160; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 160; easing.type: Easing.InCubic }
        NumberAnimation { property: "scale"; from: 1; to: 0.97; duration: 160; easing.type: Easing.InCubic }
    }

    background: Item {
        RectangularGlow {
            anchors.fill: card
            anchors.topMargin: 12
            anchors.bottomMargin: -12
            glowRadius: 16
            spread: 0
            cornerRadius: 14 + glowRadius
            color: Qt.rgba(0, 0, 0, frame.dark ? 0.48 : 0.16)
        }
        Rectangle {
            id: card
            anchors.fill: parent
            radius: 14
            color: frame.cardColor
            border.width: 1
            border.color: frame.borderColor
        }
    }

    contentItem: FocusScope {
        id: scope
        focus: true
        Keys.onEscapePressed: event => {
            frame.handleEscape()
            event.accepted = true
        }
        layer.enabled: true
        layer.effect: OpacityMask {
            maskSource: Rectangle {
                width: scope.width
                height: scope.height
                radius: 14
            }
        }

        Item {
            id: header
            anchors { left: parent.left; right: parent.right; top: parent.top }
            height: 40
            Text {
                anchors { left: parent.left; leftMargin: 16; right: closeButton.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
                visible: frame.title !== ""
                text: frame.title
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: AppTheme.onSurfaceVariant
                elide: Text.ElideRight
            }
            AbstractButton {
                id: closeButton
                objectName: "desktop_modal_close_button"
                anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
                width: 28
                height: 28
                hoverEnabled: true
                focusPolicy: Qt.NoFocus
                ToolTip.visible: hovered
                ToolTip.text: "关闭 (Esc)"
                Accessible.name: "关闭"
                background: Rectangle {
                    radius: 14
                    color: AppTheme.onSurface
                    opacity: closeButton.pressed ? 0.12 : closeButton.hovered ? 0.06 : 0
                }
                contentItem: Item {
                    AppIcon {
                        anchors.centerIn: parent
                        name: "close"
                        size: 18
                        color: AppTheme.onSurfaceVariant
                    }
                }
                onClicked: frame.close()
            }
            Rectangle {
                anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                height: 1
                color: frame.borderColor
                opacity: 0.65
            }
        }

        StackView {
            id: navigator
            objectName: "desktop_modal_navigator"
            // Pages pushed near this frame land here, not on the window.
            readonly property bool hostsPages: true
            readonly property var modalFrame: frame
            anchors { left: parent.left; right: parent.right; top: header.bottom; bottom: parent.bottom }
            focus: true
            clip: true
            Component.onCompleted: {
                if (frame.page !== "")
                    navigator.push(frame.page, frame.pageProperties)
            }
        }
    }
}
