import QtQuick
import Wrenly.Settings

// The mine tab's place in the narrow shell; the shell calls `refresh()` each
// time the tab is chosen.
Item {
    id: screen
    objectName: "MineScreen"

    function refresh() { page.refresh() }

    MinePage {
        id: page
        anchors.fill: parent
    }
}
