import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Morvik.Ui
import Wrenly.Ui
import Wrenly.Ai

// The quote share sheet, as the page of the desktop modal frame: the card
// preview, the short hint, the thought toggle, and at the bottom either the
// action bar or the template panel. Escape closes the panel without its
// edits, else the sheet; during a save the frame decides.
FocusScope {
    id: page
    objectName: "quote_screen"

    property QuoteShareViewModel viewModel: null
    readonly property color accent: "#BC513B"

    focus: true
    StackView.onActivated: page.forceActiveFocus()
    // Keeps Escape reaching the sheet after taps on the panel.
    function reclaimFocus() { Qt.callLater(function() { if (!page.viewModel.exporting) page.forceActiveFocus() }) }

    Keys.onEscapePressed: event => { event.accepted = page.viewModel.handleEscape() }

    Connections {
        target: page.viewModel
        function onCloseRequested() {
            const frame = page.StackView.view ? page.StackView.view.modalFrame : null
            if (frame)
                frame.close()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.bottomMargin: 14
        spacing: 10

        Flickable {
            id: preview
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: Math.max(height, cardFrame.height + 48)
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            Item {
                id: cardFrame
                width: card.width
                height: card.height
                x: (preview.width - width) / 2
                y: Math.max(24, (preview.contentHeight - height) / 2)

                DropShadow {
                    anchors.fill: card
                    source: card
                    verticalOffset: 10
                    radius: 24
                    samples: 49
                    color: Qt.rgba(0, 0, 0, card.bgColor === 4 ? 56 / 255 : 20 / 255)
                }
                QuoteShareCard {
                    id: card
                    objectName: "quote_card"
                    quote: page.viewModel ? page.viewModel.quote : ""
                    bookTitle: page.viewModel ? page.viewModel.bookTitle : ""
                    author: page.viewModel ? page.viewModel.author : ""
                    chapterTitle: page.viewModel ? page.viewModel.chapterTitle : ""
                    date: page.viewModel ? page.viewModel.date : new Date()
                    thoughts: page.viewModel ? page.viewModel.shownThoughts : []
                    layout: page.viewModel ? page.viewModel.layout : 0
                    cardFont: page.viewModel ? page.viewModel.font : 0
                    bgColor: page.viewModel ? page.viewModel.bgColor : 0
                }
            }
        }

        // The short hint.
        Rectangle {
            objectName: "quote_inline_hint"
            visible: page.viewModel && page.viewModel.inlineHint !== ""
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: hintRow.implicitWidth + 28
            implicitHeight: 32
            radius: 16
            color: "white"
            border.color: Qt.rgba(0.74, 0.32, 0.23, 0.35)
            Row {
                id: hintRow
                anchors.centerIn: parent
                spacing: 6
                AppIcon { name: "check"; size: 14; color: page.accent; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    text: page.viewModel ? page.viewModel.inlineHint : ""
                    font.pixelSize: 13
                    color: "#333333"
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }

        // The thought toggle.
        AbstractButton {
            id: thoughtToggle
            objectName: "quote_thought_toggle"
            visible: page.viewModel && page.viewModel.hasThoughts && !page.viewModel.templatePanelOpen
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: toggleRow.implicitWidth + 28
            implicitHeight: 34
            focusPolicy: Qt.NoFocus
            readonly property color tone: page.viewModel && page.viewModel.includeThoughts ? page.accent : "#9A9A9A"
            background: Rectangle { radius: 17; color: "white"; border.color: "#E6E6E6" }
            contentItem: Item {
                Row {
                    id: toggleRow
                    anchors.centerIn: parent
                    spacing: 6
                    TintedIcon { source: Qt.resolvedUrl("icons/edit_note.svg"); size: 16; color: thoughtToggle.tone; anchors.verticalCenter: parent.verticalCenter }
                    Text { text: "分享时带入想法"; font.pixelSize: 13; color: "#333333"; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        text: page.viewModel && page.viewModel.includeThoughts ? "已带入" : "不展示"
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        color: thoughtToggle.tone
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }
            onClicked: page.viewModel.toggleThoughts()
        }

        // The action bar, or the template panel in its place.
        Item {
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            implicitHeight: page.viewModel && page.viewModel.templatePanelOpen ? panel.implicitHeight : actionBar.implicitHeight
            Behavior on implicitHeight { NumberAnimation { duration: 280; easing.type: Easing.OutCubic } }

            Rectangle {
                id: actionBar
                objectName: "quote_action_bar"
                width: parent.width
                implicitHeight: 96
                radius: 16
                color: "white"
                opacity: page.viewModel && page.viewModel.templatePanelOpen ? 0 : 1
                visible: opacity > 0
                Behavior on opacity { NumberAnimation { duration: 280; easing.type: Easing.InCubic } }
                RowLayout {
                    anchors.fill: parent
                    CircleAction {
                        objectName: "quote_template_action"
                        label: "更换模板"
                        onClicked: { page.viewModel.openTemplatePanel(); page.reclaimFocus() }
                        Item {
                            anchors.centerIn: parent
                            width: 24
                            height: 24
                            Rectangle { x: 7; y: 1; width: 10; height: 10; radius: 5; color: "#2979FF" }
                            Rectangle { x: 1; y: 12; width: 10; height: 10; radius: 5; color: "#64B5F6" }
                            Rectangle { x: 13; y: 12; width: 10; height: 10; radius: 5; color: "#90CAF9" }
                        }
                    }
                    CircleAction {
                        objectName: "quote_save_action"
                        label: "保存到本地"
                        onClicked: page.viewModel.saveImage(card)
                        AppIcon { anchors.centerIn: parent; name: "download"; size: 22; color: page.accent }
                    }
                    CircleAction {
                        objectName: "quote_copy_action"
                        label: "复制文本"
                        onClicked: page.viewModel.copyText()
                        TintedIcon { anchors.centerIn: parent; source: "qrc:/qt/qml/Wrenly/Ai/features/ai/icons/copy.svg"; size: 22; color: page.accent }
                    }
                }
            }

            Rectangle {
                id: panel
                objectName: "quote_template_panel"
                width: parent.width
                implicitHeight: panelColumn.implicitHeight + 24
                radius: 16
                color: "#F9F9F9"
                border.color: "#ECECEC"
                opacity: page.viewModel && page.viewModel.templatePanelOpen ? 1 : 0
                visible: opacity > 0
                Behavior on opacity { NumberAnimation { duration: 280; easing.type: Easing.OutCubic } }
                ColumnLayout {
                    id: panelColumn
                    anchors { left: parent.left; right: parent.right; top: parent.top; margins: 12 }
                    spacing: 8
                    SectionHeader { text: "主题" }
                    Row {
                        spacing: 8
                        Repeater {
                            model: [ { label: "经典", icon: "icons/feed.svg" }, { label: "墨白", icon: "icons/menu_book.svg" },
                                     { label: "留白", icon: "icons/portrait.svg" } ]
                            delegate: ChoiceCard {
                                required property var modelData
                                required property int index
                                objectName: "quote_layout_" + index
                                width: 86
                                label: modelData.label
                                iconSource: Qt.resolvedUrl(modelData.icon)
                                selected: page.viewModel && page.viewModel.layout === index
                                onClicked: { page.viewModel.pickLayout(index); page.reclaimFocus() }
                            }
                        }
                    }
                    SectionHeader { text: "字体" }
                    Row {
                        spacing: 8
                        Repeater {
                            model: ["系统默认", "思源宋体", "霞鹜文楷"]
                            delegate: ChoiceCard {
                                required property string modelData
                                required property int index
                                objectName: "quote_font_" + index
                                width: 86
                                label: modelData
                                selected: page.viewModel && page.viewModel.font === index
                                onClicked: { page.viewModel.pickFont(index); page.reclaimFocus() }
                            }
                        }
                    }
                    SectionHeader { text: "背景" }
                    Flickable {
                        Layout.fillWidth: true
                        implicitHeight: 44
                        contentWidth: swatches.implicitWidth
                        contentHeight: height
                        clip: true
                        boundsBehavior: Flickable.StopAtBounds
                        Row {
                            id: swatches
                            y: 2
                            spacing: 10
                            Repeater {
                                model: [ { fill: "#FCFAF6", dark: false }, { fill: "#F6F1E5", dark: false }, { fill: "#F0F1F2", dark: false },
                                         { fill: "#FFFFFF", dark: false }, { fill: "#151618", dark: true }, { fill: "#EAF2E8", dark: false },
                                         { fill: "#E6EEF4", dark: false }, { fill: "#F9EBEB", dark: false } ]
                                delegate: AbstractButton {
                                    id: swatch
                                    required property var modelData
                                    required property int index
                                    readonly property bool selected: page.viewModel && page.viewModel.bgColor === index
                                    objectName: "quote_background_" + index
                                    width: 40
                                    height: 40
                                    focusPolicy: Qt.NoFocus
                                    background: Rectangle {
                                        anchors.centerIn: parent
                                        width: 36
                                        height: 36
                                        radius: 18
                                        color: swatch.modelData.fill
                                        border.width: swatch.selected ? 2.5 : 1
                                        border.color: swatch.selected ? page.accent : "#D5D5D5"
                                    }
                                    contentItem: Item {
                                        AppIcon {
                                            anchors.centerIn: parent
                                            visible: swatch.selected
                                            name: "check"
                                            size: 18
                                            color: swatch.modelData.dark ? "white" : page.accent
                                        }
                                    }
                                    onClicked: { page.viewModel.pickBackground(index); page.reclaimFocus() }
                                }
                            }
                        }
                    }
                    AbstractButton {
                        objectName: "quote_panel_confirm"
                        Layout.alignment: Qt.AlignHCenter
                        implicitWidth: 72
                        implicitHeight: 36
                        focusPolicy: Qt.NoFocus
                        contentItem: Text {
                            text: "确定"
                            font.pixelSize: 15
                            font.weight: Font.DemiBold
                            color: page.accent
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }
                        onClicked: { page.viewModel.closeTemplatePanel(true); page.reclaimFocus() }
                    }
                }
            }
        }
    }

    // While the image is made: input blocked, a ring and a word.
    Rectangle {
        objectName: "quote_export_overlay"
        anchors.fill: parent
        visible: page.viewModel && page.viewModel.exporting
        color: Qt.rgba(0, 0, 0, 0.32)
        MouseArea { anchors.fill: parent; hoverEnabled: true; acceptedButtons: Qt.AllButtons; onWheel: wheel => wheel.accepted = true }
        Rectangle {
            anchors.centerIn: parent
            width: 160
            height: 110
            radius: 14
            color: "white"
            Column {
                anchors.centerIn: parent
                spacing: 12
                BusyIndicator { width: 32; height: 32; running: parent.visible; anchors.horizontalCenter: parent.horizontalCenter }
                Text { text: "正在生成图片…"; font.pixelSize: 13; color: "#333333"; anchors.horizontalCenter: parent.horizontalCenter }
            }
        }
    }

    component SectionHeader: Text {
        font.pixelSize: 12
        color: "#8A8A8A"
    }

    component CircleAction: AbstractButton {
        id: action
        property string label
        default property alias glyph: circle.data
        Layout.fillWidth: true
        implicitHeight: 80
        focusPolicy: Qt.NoFocus
        contentItem: Item {
            Column {
                anchors.centerIn: parent
                spacing: 6
                Rectangle {
                    id: circle
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 48
                    height: 48
                    radius: 24
                    color: action.pressed ? "#E6E6E6" : "#F2F2F2"
                }
                Text { text: action.label; font.pixelSize: 12; color: "#333333"; anchors.horizontalCenter: parent.horizontalCenter }
            }
        }
    }

    component ChoiceCard: AbstractButton {
        id: choice
        property string label
        property string iconSource
        property bool selected
        implicitHeight: iconSource !== "" ? 64 : 40
        focusPolicy: Qt.NoFocus
        background: Rectangle {
            radius: 12
            color: "white"
            border.width: choice.selected ? 1.6 : 0
            border.color: page.accent
        }
        contentItem: Item {
            Column {
                anchors.centerIn: parent
                spacing: 4
                TintedIcon {
                    visible: choice.iconSource !== ""
                    anchors.horizontalCenter: parent.horizontalCenter
                    source: choice.iconSource
                    size: 20
                    color: choice.selected ? page.accent : "#666666"
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: choice.label
                    font.pixelSize: 13
                    font.weight: choice.selected ? Font.DemiBold : Font.Normal
                    color: choice.selected ? page.accent : "#333333"
                }
            }
        }
    }
}
