import QtQuick
import Wrenly.Ui

// "近半年足迹": one column per week, Monday on top, a dot per day sized and
// shaded by its reading time; month labels over the columns whose Monday is
// among the month's first seven days. Fits the width it is given.
Item {
    id: map
    // Week columns as the statistics give them: {month, cells: [{exists, level, today}]}.
    property var columns: []
    readonly property int weeks: Math.max(1, columns.length)
    readonly property real columnWidth: (width - 16) / weeks
    readonly property real cell: Math.max(6, Math.min(12, columnWidth - 3))
    readonly property color faint: AppTheme.outlineVariant

    implicitHeight: 14 + 2 + 7 * (cell + 3)

    Row {
        id: months
        x: 16
        height: 14
        Repeater {
            model: map.columns
            delegate: Item {
                required property var modelData
                width: map.columnWidth
                height: 14
                Text {
                    text: modelData.month
                    font.pixelSize: 10
                    color: map.faint
                    // A label may run over the next (empty) columns.
                    width: implicitWidth
                }
            }
        }
    }

    Column {
        y: 16
        width: 16
        Repeater {
            model: 7
            delegate: Item {
                required property int index
                width: 16
                height: map.cell + 3
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: index === 0 ? "一" : index === 3 ? "四" : index === 6 ? "日" : ""
                    font.pixelSize: 10
                    color: map.faint
                }
            }
        }
    }

    Row {
        x: 16
        y: 16
        Repeater {
            model: map.columns
            delegate: Column {
                required property var modelData
                width: map.columnWidth
                Repeater {
                    model: modelData.cells
                    delegate: Item {
                        required property var modelData
                        width: map.columnWidth
                        height: map.cell + 3
                        Rectangle {
                            readonly property bool filled: modelData.level > 0
                            readonly property real diameter: !modelData.exists ? 0
                                : modelData.today ? (filled ? 0.8 : 0.92) * map.cell
                                : (filled ? 0.72 : 0.36) * map.cell
                            visible: modelData.exists === true
                            anchors.centerIn: parent
                            width: diameter
                            height: diameter
                            radius: diameter / 2
                            color: modelData.today ? (filled ? AppTheme.primary : "transparent")
                                 : filled ? Qt.rgba(AppTheme.onSurface.r, AppTheme.onSurface.g, AppTheme.onSurface.b,
                                                    [0, 0.2, 0.45, 0.7, 0.95][modelData.level])
                                 : map.faint
                            border.width: modelData.today && !filled ? 1.5 : 0
                            border.color: AppTheme.primary
                        }
                    }
                }
            }
        }
    }
}
