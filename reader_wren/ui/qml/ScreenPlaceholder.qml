import QtQuick
import Wrenly.Ui

// Stands where a screen will be until it is built: shows the screen's name
// and counts the reloads the shell asks for.
Rectangle {
    id: screen
    property string title
    property int refreshCount: 0
    color: AppTheme.dark ? "black" : "#F7F7F8"

    function refresh() { refreshCount += 1 }

    Text {
        anchors.centerIn: parent
        text: screen.title
        font.pixelSize: 22
        color: AppTheme.onSurfaceVariant
    }
}
