import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Wrenly.Ui

// A filled text box without an outline (corners of radius 14, a 1.5 px
// outline in the primary colour while focused) with a clear button, titled
// "清空", while it holds text.
TextField {
    id: field
    signal cleared()

    font.pixelSize: 15
    color: AppTheme.onSurface
    placeholderTextColor: Qt.rgba(AppTheme.onSurfaceVariant.r, AppTheme.onSurfaceVariant.g, AppTheme.onSurfaceVariant.b, 0.7)
    selectByMouse: true
    leftPadding: 14
    rightPadding: clearButton.visible ? 44 : 14
    topPadding: 0
    bottomPadding: 0
    topInset: 0
    bottomInset: 0
    implicitHeight: 50
    verticalAlignment: TextInput.AlignVCenter
    Material.accent: AppTheme.primary

    background: Rectangle {
        radius: 14
        color: AppTheme.surfaceContainerHigh
        border.width: field.activeFocus ? 1.5 : 0
        border.color: AppTheme.primary
    }

    AbstractButton {
        id: clearButton
        anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
        width: 30
        height: 30
        visible: field.text.length > 0
        focusPolicy: Qt.NoFocus
        hoverEnabled: true
        ToolTip.visible: hovered
        ToolTip.text: "清空"
        Accessible.name: "清空"
        contentItem: Item {
            AppIcon { anchors.centerIn: parent; name: "cancel"; size: 18; color: AppTheme.onSurfaceVariant }
        }
        onClicked: {
            field.clear()
            field.cleared()
        }
    }
}
