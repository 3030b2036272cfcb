import QtQuick
import QtQuick.Layouts
import Wrenly.Ui

// A passage in the serif face beside a thin bar in its highlight's colour.
RowLayout {
    id: block
    property string text
    property color barColor: AppTheme.primary
    property int maximumLines: 3
    property int fontSize: 15
    spacing: 10

    Rectangle {
        Layout.fillHeight: true
        Layout.preferredWidth: 2.5
        radius: 1.25
        color: block.barColor
    }
    Text {
        Layout.fillWidth: true
        text: block.text
        wrapMode: Text.Wrap
        maximumLineCount: block.maximumLines
        elide: Text.ElideRight
        font.family: "Noto Serif CJK SC"
        font.pixelSize: block.fontSize
        lineHeight: 1.35
        color: AppTheme.onSurface
    }
}
