import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvik.Ui
import Wrenly.Ui

// The choice sheet of a select row: one entry per choice, the current one in
// the accent colour with a check mark; choosing closes the sheet with the
// entry's value, a tap outside closes it with none.
BoomSheet {
    id: sheet
    // [{value, title, subtitle}]
    property var items: []
    property var selected

    showClose: false
    closable: Boom.Dismissible

    ColumnLayout {
        Layout.fillWidth: true
        Layout.bottomMargin: 12
        spacing: 0
        Repeater {
            model: SettingsSelect.entries(sheet.items, sheet.selected)
            delegate: ColumnLayout {
                id: entryRow
                required property var modelData
                required property int index
                Layout.fillWidth: true
                spacing: 0
                Rectangle {
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    visible: entryRow.index > 0
                    implicitHeight: 0.6
                    color: AppTheme.outlineVariant
                }
                AbstractButton {
                    objectName: "select_entry_" + entryRow.index
                    Layout.fillWidth: true
                    implicitHeight: Math.max(48, texts.implicitHeight + 16)
                    hoverEnabled: true
                    Accessible.name: entryRow.modelData.title
                    background: Rectangle {
                        color: AppTheme.onSurface
                        opacity: parent.pressed ? 0.08 : parent.hovered ? 0.04 : 0
                    }
                    contentItem: RowLayout {
                        spacing: 12
                        ColumnLayout {
                            id: texts
                            Layout.fillWidth: true
                            Layout.leftMargin: 20
                            spacing: 2
                            Text {
                                Layout.fillWidth: true
                                text: entryRow.modelData.title
                                font.pixelSize: 15
                                font.weight: entryRow.modelData.selected ? Font.DemiBold : Font.Normal
                                color: entryRow.modelData.selected ? "#BC513B" : AppTheme.onSurface
                                elide: Text.ElideRight
                            }
                            Text {
                                Layout.fillWidth: true
                                visible: entryRow.modelData.hasSubtitle
                                text: entryRow.modelData.subtitle
                                font.pixelSize: 12
                                color: AppTheme.onSurfaceVariant
                                wrapMode: Text.Wrap
                            }
                        }
                        AppIcon {
                            visible: entryRow.modelData.selected
                            Layout.rightMargin: 20
                            name: "check"
                            size: 22
                            color: "#BC513B"
                        }
                    }
                    onClicked: sheet.finish(entryRow.modelData.value)
                }
            }
        }
    }
}
