import QtQuick
import Wrenly.Shell

// The frame a tab screen fills in; shows the screen's name until it does.
Rectangle {
    id: screen
    property string title
    property int refreshCount: 0
    color: AppTheme.surface

    function refresh() { refreshCount += 1 }

    Text {
        anchors.centerIn: parent
        text: screen.title
        font.pixelSize: 22
        color: AppTheme.onSurfaceVariant
    }
}
