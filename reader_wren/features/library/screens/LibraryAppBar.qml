import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wrenly.Ui
import Wrenly.Library

// The bar at the top of the library's pages: a back button when `showBack`,
// the title, and the actions placed inside it at the right.
Rectangle {
    id: bar
    property string title
    property bool showBack: true
    property bool boldTitle: false
    // Back is refused (an import is running).
    property bool backEnabled: true
    default property alias actions: actionRow.data
    signal backRequested()

    implicitHeight: 56
    color: AppTheme.dark ? "black" : "#F7F7F8"

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: bar.showBack ? 4 : 20
        anchors.rightMargin: 8
        spacing: 4

        ToolButton {
            visible: bar.showBack
            enabled: bar.backEnabled
            Layout.preferredWidth: 44
            Layout.preferredHeight: 44
            ToolTip.visible: hovered
            ToolTip.text: "返回"
            Accessible.name: "返回"
            contentItem: Item {
                AppIcon { anchors.centerIn: parent; name: "chevron_left"; size: 24; color: AppTheme.onSurface }
            }
            onClicked: bar.backRequested()
        }
        Text {
            Layout.fillWidth: true
            text: bar.title
            font.pixelSize: bar.boldTitle ? 22 : 18
            font.weight: bar.boldTitle ? Font.Bold : Font.DemiBold
            color: AppTheme.onSurface
            elide: Text.ElideRight
        }
        RowLayout {
            id: actionRow
            spacing: 2
        }
    }
}
