import QtQuick
import QtQuick.Layouts
import Morvik.Ui

// A sheet of text and buttons opened from C++ (showBoomSheet): each button
// closes the sheet with its value.
BoomSheet {
    id: sheet
    property string message
    // [{label, style, value, icon}]
    property var actionList: []

    Component {
        id: actionComponent
        BoomAction {}
    }
    Component.onCompleted: {
        const made = []
        for (const spec of sheet.actionList) {
            const action = actionComponent.createObject(sheet, { label: spec.label, style: spec.style,
                                                                 value: spec.value, icon: spec.icon || "" })
            action.triggered.connect(function() { sheet.finish(action.value) })
            made.push(action)
        }
        sheet.actions = made
    }

    Text {
        textFormat: Text.PlainText
        Layout.fillWidth: true
        text: sheet.message
        font.pixelSize: 14
        lineHeight: 1.5
        color: UiPalette.onSurface
        wrapMode: Text.Wrap
    }
}
