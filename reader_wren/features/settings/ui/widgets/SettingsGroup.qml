import QtQuick
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Wrenly.Ui

// A titled card of settings rows, with a divider under every row but the
// last, starting under the rows' titles.
ColumnLayout {
    id: group
    property string title
    default property alias rows: column.data

    readonly property color lineColor: AppTheme.dark ? Qt.rgba(1, 1, 1, 0.06) : Qt.rgba(0, 0, 0, 0.05)
    Layout.fillWidth: true
    Layout.leftMargin: 16
    Layout.rightMargin: 16
    Layout.bottomMargin: 20
    spacing: 8

    Text {
        Layout.leftMargin: 12
        visible: group.title !== ""
        text: group.title
        font.pixelSize: 13
        font.weight: Font.DemiBold
        font.letterSpacing: 0.2
        color: AppTheme.dark ? "#8E8E93" : "#6E6E73"
    }
    Item {
        Layout.fillWidth: true
        implicitHeight: column.implicitHeight

        RectangularGlow {
            visible: !AppTheme.dark
            anchors.fill: card
            anchors.topMargin: 2
            anchors.bottomMargin: -2
            glowRadius: 6
            cornerRadius: 14 + glowRadius
            color: Qt.rgba(0, 0, 0, 0.02)
        }
        Rectangle {
            id: card
            anchors.fill: parent
            radius: 14
            color: AppTheme.dark ? "#1C1C1E" : "white"
            border.width: 0.8
            border.color: group.lineColor
        }
        Item {
            id: clipped
            anchors.fill: parent
            layer.enabled: true
            layer.effect: OpacityMask {
                maskSource: Rectangle { width: clipped.width; height: clipped.height; radius: 14 }
            }
            Column {
                id: column
                width: parent.width
            }
            Repeater {
                model: Math.max(0, column.visibleChildren.length - 1)
                delegate: Rectangle {
                    required property int index
                    readonly property Item above: column.visibleChildren[index]
                    x: 52
                    y: above ? above.y + above.height - height / 2 : 0
                    width: clipped.width - 52
                    height: 0.6
                    color: group.lineColor
                }
            }
        }
    }
}
