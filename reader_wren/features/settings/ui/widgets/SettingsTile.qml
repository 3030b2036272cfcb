import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Morvik.Ui
import Wrenly.Ui

// A settings row in one of four kinds:
// - Normal: `trailing` at the end (if any); a tap runs `tapHandler`;
// - Switch: a switch showing `switchValue`; a change, or a tap on the row,
//   calls `switchHandler(newValue)`; without a handler the switch is disabled
//   and the row ignores taps;
// - Navigation: `valueText` (if any) and a chevron; a tap runs `tapHandler`;
// - Select: `valueText` and an up-down arrow; a tap opens the choice sheet
//   over `selectItems` ([{value, title, subtitle}]) and hands the chosen value
//   to `selectHandler`; dismissing it changes nothing.
AbstractButton {
    id: tile
    enum Kind { Normal, Switch, Navigation, Select }

    property int kind: SettingsTile.Normal
    property string title
    property var subtitle: undefined
    property var subtitleColor: undefined
    property string iconName
    property color iconColor: "#BC513B"
    property Component trailing: null
    property var tapHandler: null
    property bool switchValue: false
    property var switchHandler: null
    property var selectValue
    property var selectItems: null
    property var selectHandler: null
    property var valueText: undefined

    readonly property color secondaryColor: AppTheme.dark ? "#8E8E93" : "#5D6360"
    readonly property bool tappable: {
        switch (tile.kind) {
        case SettingsTile.Switch: return tile.switchHandler !== null
        case SettingsTile.Select: return tile.selectItems !== null && tile.selectHandler !== null
        default: return tile.tapHandler !== null
        }
    }
    readonly property bool hasEnd: tile.kind !== SettingsTile.Normal || tile.trailing !== null

    function openChoices() {
        if (tile.selectItems === null || tile.selectHandler === null)
            return
        UiHost.open(Qt.resolvedUrl("SettingsSelectSheet.qml"),
                    { items: tile.selectItems, selected: tile.selectValue, title: tile.title },
                    function(value) { tile.selectHandler(value) })
    }

    width: parent ? parent.width : implicitWidth
    implicitWidth: 320
    implicitHeight: Math.max(52, body.implicitHeight + 24)
    hoverEnabled: tappable
    focusPolicy: tappable ? Qt.StrongFocus : Qt.NoFocus
    Accessible.name: title

    onClicked: {
        if (!tile.tappable)
            return
        switch (tile.kind) {
        case SettingsTile.Switch: tile.switchHandler(!tile.switchValue); break
        case SettingsTile.Select: tile.openChoices(); break
        default: tile.tapHandler()
        }
    }

    background: Rectangle {
        color: AppTheme.onSurface
        opacity: !tile.tappable ? 0 : tile.pressed ? 0.08 : tile.hovered ? 0.03 : 0
    }

    contentItem: RowLayout {
        id: body
        spacing: 12
        Rectangle {
            Layout.leftMargin: 16
            implicitWidth: 32
            implicitHeight: 32
            radius: 8
            color: Qt.rgba(tile.iconColor.r, tile.iconColor.g, tile.iconColor.b, 0.12)
            AppIcon {
                anchors.centerIn: parent
                name: tile.iconName
                size: 19
                color: tile.iconColor
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.rightMargin: tile.hasEnd ? 0 : 16
            spacing: 2
            Text {
                Layout.fillWidth: true
                text: tile.title
                font.pixelSize: 15
                font.weight: Font.Medium
                color: AppTheme.dark ? "white" : "#171717"
                elide: Text.ElideRight
            }
            Text {
                Layout.fillWidth: true
                visible: tile.subtitle !== undefined && tile.subtitle !== null
                text: visible ? tile.subtitle : ""
                font.pixelSize: 12
                lineHeight: 1.3
                color: tile.subtitleColor !== undefined && tile.subtitleColor !== null ? tile.subtitleColor : tile.secondaryColor
                wrapMode: Text.Wrap
            }
        }
        Loader {
            visible: tile.kind === SettingsTile.Normal && tile.trailing !== null
            active: visible
            sourceComponent: tile.trailing
            Layout.rightMargin: 16
        }
        Switch {
            visible: tile.kind === SettingsTile.Switch
            Layout.rightMargin: 8
            checked: tile.switchValue
            enabled: tile.switchHandler !== null
            Material.accent: "#BC513B"
            onToggled: {
                const wanted = checked
                checked = Qt.binding(function() { return tile.switchValue })
                tile.switchHandler(wanted)
            }
        }
        RowLayout {
            visible: tile.kind === SettingsTile.Navigation || tile.kind === SettingsTile.Select
            Layout.rightMargin: 16
            spacing: 4
            Text {
                visible: tile.valueText !== undefined && tile.valueText !== null
                text: visible ? tile.valueText : ""
                font.pixelSize: 14
                color: tile.secondaryColor
            }
            AppIcon {
                name: tile.kind === SettingsTile.Select ? "unfold_more" : "chevron_right"
                size: 20
                color: tile.secondaryColor
                opacity: 0.7
            }
        }
    }
}
