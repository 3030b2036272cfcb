import QtQuick

// The row of highlight types (marker, straight, wavy) and the five colours.
// Reports every tap, also on the value already chosen; the host decides.
Item {
    id: strip
    property int type: 0
    property int color: 0
    property color foregroundColor: "white"
    signal typePicked(int type)
    signal colorPicked(int color)

    readonly property var colors: ["#E05344", "#9C77DC", "#4A90E2", "#4EBA75", "#ECA542"]
    implicitHeight: 34
    implicitWidth: 320

    Row {
        id: types
        anchors.verticalCenter: parent.verticalCenter
        Repeater {
            // The model order is the display order; the values are the stored enumeration.
            model: [0, 1, 2]
            delegate: Rectangle {
                required property int modelData
                objectName: "styleType" + modelData
                width: 38; height: 34; radius: 10
                color: strip.type === modelData ? Qt.alpha(strip.foregroundColor, 0.18) : "transparent"
                Item {
                    anchors.centerIn: parent
                    width: 22; height: 22
                    Rectangle {
                        visible: modelData === 0
                        anchors.fill: parent; radius: 4
                        color: Qt.alpha("#ECA542", 0.35)
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: modelData === 0 ? 2 : 0
                        text: "A"; color: strip.foregroundColor
                        font.pixelSize: 13; font.weight: 800
                    }
                    Rectangle {
                        visible: modelData === 1
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: 17; width: 14; height: 2; radius: 1
                        color: strip.foregroundColor
                    }
                    Canvas {
                        visible: modelData === 2
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: 16; width: 16; height: 4
                        onPaint: {
                            const ctx = getContext("2d")
                            ctx.reset()
                            ctx.strokeStyle = strip.foregroundColor
                            ctx.lineWidth = 1.4
                            ctx.lineCap = "round"
                            ctx.beginPath()
                            const m = height / 2
                            ctx.moveTo(0, m)
                            let up = true
                            for (let x = 0; x < width;) {
                                const next = Math.min(x + 3.2, width)
                                ctx.quadraticCurveTo((x + next) / 2, m + (up ? -1.4 : 1.4), next, m)
                                up = !up
                                x = next
                            }
                            ctx.stroke()
                        }
                    }
                }
                MouseArea { anchors.fill: parent; onClicked: strip.typePicked(modelData) }
            }
        }
    }
    Rectangle {
        id: divider
        anchors { left: types.right; leftMargin: 4; verticalCenter: parent.verticalCenter }
        width: 0.8; height: 18
        color: Qt.alpha(strip.foregroundColor, 0.15)
    }
    Row {
        anchors { left: divider.right; leftMargin: 4; right: parent.right; verticalCenter: parent.verticalCenter }
        Repeater {
            model: 5
            delegate: Item {
                required property int index
                objectName: "styleColor" + index
                width: parent.width / 5; height: 34
                Rectangle {
                    anchors.centerIn: parent
                    width: 22; height: 22; radius: 11
                    color: strip.colors[index]
                    Text {
                        anchors.centerIn: parent
                        visible: strip.color === index
                        text: "✓"; color: "white"; font.pixelSize: 13; font.bold: true
                    }
                }
                MouseArea { anchors.fill: parent; onClicked: strip.colorPicked(index) }
            }
        }
    }
}
