import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Morvik.Ui
import Wrenly.Ui
import Wrenly.Notebook

// "自定义每日目标": minutes from 1 to 1440, digits only; Enter saves.
Popup {
    id: dialog
    property DialogRequest request: null
    property int initialMinutes: 30
    property int result: -1

    function save() {
        const minutes = form.submit(field.text)
        if (minutes < 0)
            return
        dialog.result = minutes
        dialog.close()
    }

    onClosed: {
        if (dialog.request && dialog.result > 0)
            dialog.request.accept(dialog.result)
    }
    onOpened: field.forceActiveFocus()

    GoalInputForm { id: form }

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(400, (parent ? parent.width : 400) - 48)
    modal: true
    focus: true
    padding: 22
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    Material.theme: AppTheme.dark ? Material.Dark : Material.Light
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, AppTheme.dark ? 0.56 : 0.34) }
    background: Rectangle { radius: 16; color: AppTheme.surface }

    contentItem: ColumnLayout {
        spacing: 10
        Text { text: "自定义每日目标"; font.pixelSize: 18; font.weight: Font.DemiBold; color: AppTheme.onSurface }
        Text { text: "每日分钟数"; font.pixelSize: 12; color: AppTheme.onSurfaceVariant }
        TextField {
            id: field
            objectName: "goalField"
            Layout.fillWidth: true
            text: String(dialog.initialMinutes)
            inputMethodHints: Qt.ImhDigitsOnly
            validator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
            color: AppTheme.onSurface
            onAccepted: dialog.save()
        }
        Text {
            objectName: "goalError"
            text: form.errorText !== "" ? form.errorText : "1–1440 分钟"
            font.pixelSize: 12
            color: form.errorText !== "" ? AppTheme.error : AppTheme.onSurfaceVariant
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8
            BoomButton { look: BoomButton.Plain; text: "取消"; onClicked: dialog.close() }
            BoomButton { objectName: "goalSave"; text: "保存"; onClicked: dialog.save() }
        }
    }
}
