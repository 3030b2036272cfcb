import QtQuick
import QtQuick.Layouts
import Morvik.Ui

// The sheet's button bar: one row of the danger-outline, outline and primary
// actions, the danger-filled action under it at full width, then the
// secondary actions as centred text buttons.
ColumnLayout {
    id: bar
    property list<BoomAction> actions
    readonly property var placement: {
        const styles = []
        for (let i = 0; i < bar.actions.length; ++i)
            styles.push(bar.actions[i].style)
        return BoomRules.layoutActions(styles)
    }
    spacing: 8

    RowLayout {
        Layout.fillWidth: true
        visible: bar.placement.hasRow
        spacing: 10
        BoomButton {
            readonly property var boomAction: bar.placement.dangerOutline >= 0 ? bar.actions[bar.placement.dangerOutline] : null
            visible: boomAction !== null
            look: BoomButton.Outlined
            tone: UiPalette.error
            text: boomAction ? boomAction.label : ""
            enabled: boomAction ? boomAction.enabled && !boomAction.busy : false
            busy: boomAction ? boomAction.busy : false
            onClicked: boomAction.triggered()
        }
        Repeater {
            model: bar.placement.outlines
            delegate: BoomButton {
                required property int modelData
                readonly property var boomAction: bar.actions[modelData]
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                look: BoomButton.Outlined
                text: boomAction.label
                enabled: boomAction.enabled && !boomAction.busy
                busy: boomAction.busy
                onClicked: boomAction.triggered()
            }
        }
        BoomButton {
            readonly property var boomAction: bar.placement.primary >= 0 ? bar.actions[bar.placement.primary] : null
            visible: boomAction !== null
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            text: boomAction ? boomAction.label : ""
            iconSource: boomAction ? boomAction.icon : ""
            enabled: boomAction ? boomAction.enabled && !boomAction.busy : false
            busy: boomAction ? boomAction.busy : false
            onClicked: boomAction.triggered()
        }
    }
    BoomButton {
        readonly property var boomAction: bar.placement.dangerFilled >= 0 ? bar.actions[bar.placement.dangerFilled] : null
        Layout.fillWidth: true
        visible: boomAction !== null
        tone: UiPalette.error
        text: boomAction ? boomAction.label : ""
        iconSource: boomAction ? boomAction.icon : ""
        enabled: boomAction ? boomAction.enabled && !boomAction.busy : false
        busy: boomAction ? boomAction.busy : false
        onClicked: boomAction.triggered()
    }
    Flow {
        Layout.alignment: Qt.AlignHCenter
        Layout.maximumWidth: bar.width
        visible: bar.placement.secondaries.length > 0
        spacing: 4
        Repeater {
            model: bar.placement.secondaries
            delegate: BoomButton {
                required property int modelData
                readonly property var boomAction: bar.actions[modelData]
                look: BoomButton.Plain
                text: boomAction.label
                enabled: boomAction.enabled && !boomAction.busy
                onClicked: boomAction.triggered()
            }
        }
    }
}
