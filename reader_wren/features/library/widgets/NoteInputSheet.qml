import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Morvik.Ui
import Wrenly.Ui

// The one dialog in which a note is typed: the passage (folded to two lines
// when longer, with a chevron to unfold it), the note field, a counter of
// UTF-16 units and "完成", enabled while the text is not blank. "完成" closes
// the dialog with the text; a tap outside or Escape closes it with none.
Popup {
    id: dialog

    property DialogRequest request: null
    property string quote
    property string initialText
    property var backgroundColor: null
    property var foregroundColor: null

    readonly property color background_: dialog.backgroundColor !== null && dialog.backgroundColor !== undefined
                                         ? dialog.backgroundColor : AppTheme.surface
    readonly property color foreground: dialog.foregroundColor !== null && dialog.foregroundColor !== undefined
                                        ? dialog.foregroundColor : AppTheme.onSurfaceVariant
    property bool resultGiven: false
    property string result

    function withAlpha(color, alpha) { return Qt.rgba(color.r, color.g, color.b, alpha) }

    function submit() {
        if (!form.canSubmit)
            return
        dialog.resultGiven = true
        dialog.result = form.text
        dialog.close()
    }

    onClosed: {
        if (dialog.request && dialog.resultGiven)
            dialog.request.accept(dialog.result)
    }
    onOpened: noteField.forceActiveFocus()

    NoteInputForm {
        id: form
        text: dialog.initialText
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(520, (parent ? parent.width : 520) - 48)
    height: Math.min(implicitHeight, (parent ? parent.height : 800) * 0.86)
    modal: true
    focus: true
    padding: 20
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    Material.theme: AppTheme.dark ? Material.Dark : Material.Light
    Material.accent: dialog.foreground

    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, AppTheme.dark ? 0.56 : 0.34) }
    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 160; easing.type: Easing.OutCubic }
        NumberAnimation { property: "scale"; from: 0.97; to: 1; duration: 160; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 120; easing.type: Easing.InCubic }
    }
    background: Rectangle {
        radius: 20
        color: dialog.background_
        // A near-black dialog over a dimmed black page needs an edge to be seen.
        border.width: AppTheme.dark ? 1 : 0
        border.color: Qt.rgba(1, 1, 1, 0.08)
    }

    contentItem: Flickable {
        id: scroller
        implicitHeight: column.implicitHeight
        contentHeight: column.implicitHeight
        contentWidth: width
        clip: true
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: column
            width: scroller.width
            spacing: 0

            // The passage row.
            Item {
                id: quoteRow
                objectName: "note_quote_row"
                readonly property bool overflows: measure.truncated
                Layout.fillWidth: true
                implicitHeight: Math.max(quoteText.implicitHeight, overflows ? 32 : 0)
                clip: true
                Behavior on implicitHeight { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }

                // Lays the passage out at two lines to learn whether it needs more.
                Text {
                    id: measure
                    visible: false
                    width: quoteRow.width - 55
                    text: dialog.quote
                    font: quoteText.font
                    lineHeight: 1.3
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
                Rectangle {
                    anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
                    width: 3
                    radius: 1.5
                    color: "#BC513B"
                }
                Text {
                    id: quoteText
                    objectName: "note_quote_text"
                    anchors { left: parent.left; leftMargin: 12; right: parent.right; rightMargin: quoteRow.overflows ? 43 : 0; top: parent.top }
                    text: dialog.quote === "" ? " " : dialog.quote
                    font.pixelSize: 13
                    lineHeight: 1.3
                    color: dialog.withAlpha(dialog.foreground, 0.85)
                    wrapMode: Text.Wrap
                    maximumLineCount: quoteRow.overflows && !form.quoteExpanded ? 2 : 10000
                    elide: Text.ElideRight
                }
                AbstractButton {
                    id: chevron
                    objectName: "note_quote_chevron"
                    visible: quoteRow.overflows
                    anchors { right: parent.right; top: parent.top }
                    width: 32
                    height: 32
                    focusPolicy: Qt.NoFocus
                    Accessible.name: form.quoteExpanded ? "收起" : "展开"
                    background: Rectangle {
                        radius: 16
                        color: dialog.withAlpha(dialog.foreground, 0.08)
                    }
                    contentItem: Item {
                        AppIcon {
                            anchors.centerIn: parent
                            name: "expand_more"
                            size: 20
                            color: dialog.foreground
                            rotation: form.quoteExpanded ? 180 : 0
                            Behavior on rotation { NumberAnimation { duration: 200 } }
                        }
                    }
                    onClicked: form.toggleQuote()
                }
                TapHandler {
                    enabled: quoteRow.overflows
                    onTapped: form.toggleQuote()
                }
            }

            Item { implicitHeight: 12 }

            ScrollView {
                id: noteScroll
                readonly property real lineHeight: noteMetrics.height
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(Math.max(noteField.contentHeight, lineHeight * 2), lineHeight * 4)
                contentWidth: availableWidth
                ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

                TextArea {
                    id: noteField
                    objectName: "note_field"
                    text: form.text
                    placeholderText: "这一刻的想法..."
                    placeholderTextColor: dialog.withAlpha(dialog.foreground, 0.45)
                    font.pixelSize: 15
                    color: dialog.foreground
                    wrapMode: TextEdit.Wrap
                    padding: 0
                    topInset: 0
                    bottomInset: 0
                    leftPadding: 0
                    rightPadding: 0
                    background: null
                    selectByMouse: true
                    onTextChanged: form.text = text
                }
                FontMetrics {
                    id: noteMetrics
                    font: noteField.font
                }
            }

            Item { implicitHeight: 8 }

            RowLayout {
                Layout.fillWidth: true
                Text {
                    objectName: "note_counter"
                    Layout.fillWidth: true
                    text: form.charCount + " 字"
                    font.pixelSize: 11
                    color: dialog.withAlpha(dialog.foreground, 0.4)
                }
                AbstractButton {
                    id: doneButton
                    objectName: "note_done_button"
                    enabled: form.canSubmit
                    implicitWidth: Math.max(56, doneLabel.implicitWidth + 28)
                    implicitHeight: 40
                    Accessible.name: "完成"
                    background: Rectangle {
                        radius: height / 2
                        color: doneButton.enabled ? dialog.foreground : dialog.withAlpha(dialog.foreground, 0.1)
                    }
                    contentItem: Text {
                        id: doneLabel
                        text: "完成"
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        color: doneButton.enabled ? dialog.background_ : dialog.withAlpha(dialog.foreground, 0.35)
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    onClicked: dialog.submit()
                }
            }
        }
    }
}
