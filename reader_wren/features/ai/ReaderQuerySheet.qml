import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Morvik.Ui
import Wrenly.Ui
import Wrenly.Ai

// The AI query sheet over the reader: a bottom sheet that opens at 62 % of
// the window's height and snaps to 62 % or full height when dragged by its
// top; the passage, the conversation (or the guide to set a key) and the
// follow-up bar. The view model holds the conversation; this file lays it out.
Popup {
    id: sheet

    property DialogRequest request: null
    property ReaderQuerySheetViewModel viewModel: null

    readonly property real minFraction: 0.62
    property real fraction: minFraction
    readonly property bool fullHeight: sheet.fraction >= 0.95
    readonly property color accent: "#BC513B"
    readonly property color foreground: viewModel ? viewModel.foreground : "#222222"
    readonly property color secondary: withAlpha(foreground, 0.6)
    readonly property color fill: viewModel && viewModel.isDark ? Qt.rgba(1, 1, 1, 0.08) : Qt.rgba(0, 0, 0, 0.04)
    readonly property color border: withAlpha(foreground, 0.1)

    function withAlpha(color, alpha) { return Qt.rgba(color.r, color.g, color.b, alpha) }

    function snap() {
        sheet.fraction = sheet.fraction > (sheet.minFraction + 1) / 2 ? 1 : sheet.minFraction
    }

    parent: Overlay.overlay
    width: Math.min(parent ? parent.width : 720, 720)
    height: (parent ? parent.height : 800) * sheet.fraction
    x: ((parent ? parent.width : width) - width) / 2
    y: (parent ? parent.height : height) - height
    modal: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    Material.theme: viewModel && viewModel.isDark ? Material.Dark : Material.Light
    Material.accent: sheet.accent

    Behavior on fraction {
        enabled: !dragArea.active
        NumberAnimation { duration: 250; easing.type: Easing.OutCubic }
    }

    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.32) }
    enter: Transition {
        NumberAnimation { property: "y"; from: sheet.parent ? sheet.parent.height : 800; duration: 220; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 140 }
    }

    // The first question goes out once the sheet is on screen.
    onOpened: Qt.callLater(function() { if (sheet.viewModel) sheet.viewModel.begin() })

    Connections {
        target: sheet.viewModel
        function onCloseRequested() { sheet.close() }
        function onInputCleared() {
            inputField.text = ""
            inputField.focus = false
        }
        function onScrollToBottom(force) { Qt.callLater(sheet.scrollToEnd, force) }
    }

    // A reader who scrolled up to reread (more than 120 px from the end) is
    // not pulled down while an answer streams; a new question always goes to the end.
    function scrollToEnd(force) {
        const end = Math.max(0, list.contentHeight - list.height)
        if (force) {
            scrollAnimation.to = end
            scrollAnimation.restart()
        } else if (end - list.contentY <= 120) {
            list.contentY = end
        }
    }

    background: Rectangle {
        color: sheet.viewModel ? sheet.viewModel.background : "white"
        radius: sheet.fullHeight ? 0 : 24
        // Square bottom corners: only the top ones are rounded.
        Rectangle {
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: parent.radius
            color: parent.color
        }
    }

    contentItem: ColumnLayout {
        spacing: 0

        // The grip: dragging it resizes the sheet, which snaps when let go.
        Item {
            id: grip
            Layout.fillWidth: true
            Layout.preferredHeight: 18
            Rectangle {
                anchors.centerIn: parent
                width: 36
                height: 4
                radius: 2
                color: sheet.withAlpha(sheet.foreground, 0.2)
            }
            DragHandler {
                id: dragArea
                target: null
                xAxis.enabled: false
                property real startFraction: sheet.minFraction
                onActiveChanged: {
                    if (active)
                        startFraction = sheet.fraction
                    else
                        sheet.snap()
                }
                onTranslationChanged: {
                    if (!active || !sheet.parent)
                        return
                    sheet.fraction = Math.max(sheet.minFraction,
                                              Math.min(1, startFraction - translation.y / sheet.parent.height))
                }
            }
        }

        // Header.
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 8
            spacing: 6
            TintedIcon { source: Qt.resolvedUrl("icons/sparkle.svg"); size: 20; color: sheet.accent }
            AbstractButton {
                id: modeChip
                objectName: "query_mode_chip"
                implicitHeight: 30
                implicitWidth: modeRow.implicitWidth + 20
                ToolTip.visible: hovered
                ToolTip.text: "切换查询模式"
                background: Rectangle { radius: 15; color: sheet.fill; border.color: sheet.border }
                contentItem: Item {
                    Row {
                        id: modeRow
                        anchors.centerIn: parent
                        spacing: 2
                        Text {
                            text: sheet.viewModel ? sheet.viewModel.modeLabel : ""
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                            color: sheet.foreground
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        AppIcon { name: "expand_more"; size: 16; color: sheet.secondary; anchors.verticalCenter: parent.verticalCenter }
                    }
                }
                onClicked: modePicker.open()
            }
            Item { Layout.fillWidth: true }
            ToolButton {
                objectName: "query_search_button"
                ToolTip.visible: hovered
                ToolTip.text: "搜全书"
                Accessible.name: "搜全书"
                contentItem: Item { AppIcon { anchors.centerIn: parent; name: "search"; size: 20; color: sheet.secondary } }
                onClicked: sheet.viewModel.searchInBook()
            }
            ToolButton {
                objectName: "query_close_button"
                ToolTip.visible: hovered
                ToolTip.text: "关闭"
                Accessible.name: "关闭"
                contentItem: Item { AppIcon { anchors.centerIn: parent; name: "close"; size: 20; color: sheet.secondary } }
                onClicked: sheet.close()
            }
        }

        // The passage.
        Rectangle {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 4
            implicitHeight: passageColumn.implicitHeight + 20
            radius: 12
            color: sheet.fill
            ColumnLayout {
                id: passageColumn
                anchors { left: parent.left; right: parent.right; top: parent.top; margins: 10; leftMargin: 14; rightMargin: 14 }
                spacing: 4
                Text {
                    objectName: "query_passage"
                    Layout.fillWidth: true
                    text: "“" + (sheet.viewModel ? sheet.viewModel.text : "") + "”"
                    font.pixelSize: 14
                    color: sheet.foreground
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
                Text {
                    Layout.fillWidth: true
                    visible: sheet.viewModel && sheet.viewModel.chapterTitle !== ""
                    text: sheet.viewModel ? sheet.viewModel.chapterTitle : ""
                    font.pixelSize: 12
                    color: sheet.secondary
                    elide: Text.ElideRight
                }
            }
        }

        // The conversation, or the guide to set a key.
        ListView {
            id: list
            objectName: "query_conversation"
            visible: sheet.viewModel && sheet.viewModel.hasKey
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: 8
            clip: true
            spacing: 12
            leftMargin: 16
            rightMargin: 16
            bottomMargin: 12
            model: sheet.viewModel ? sheet.viewModel.conversation : null
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            NumberAnimation on contentY {
                id: scrollAnimation
                running: false
                duration: 250
                easing.type: Easing.OutCubic
            }
            delegate: QueryMessageItem {
                width: list.width - list.leftMargin - list.rightMargin
                host: sheet
            }
            footer: Item {
                width: list.width - list.leftMargin - list.rightMargin
                height: suggestionColumn.visible ? suggestionColumn.implicitHeight + 16 : 0
                ColumnLayout {
                    id: suggestionColumn
                    objectName: "query_suggestions"
                    visible: sheet.viewModel && sheet.viewModel.showSuggestions
                    anchors { left: parent.left; right: parent.right; top: parent.top; topMargin: 16 }
                    spacing: 8
                    Row {
                        spacing: 4
                        AppIcon { name: "lightbulb"; size: 16; color: sheet.accent; anchors.verticalCenter: parent.verticalCenter }
                        Text { text: "猜你想问"; font.pixelSize: 12; color: sheet.secondary; anchors.verticalCenter: parent.verticalCenter }
                    }
                    Flow {
                        Layout.fillWidth: true
                        spacing: 8
                        Repeater {
                            model: sheet.viewModel ? sheet.viewModel.suggestions : []
                            delegate: AbstractButton {
                                id: chip
                                required property string modelData
                                implicitHeight: 32
                                implicitWidth: Math.min(chipRow.implicitWidth + 24, suggestionColumn.width)
                                background: Rectangle { radius: 16; color: sheet.fill; border.color: sheet.border }
                                contentItem: Item {
                                    Row {
                                        id: chipRow
                                        anchors.centerIn: parent
                                        spacing: 4
                                        Text {
                                            text: chip.modelData
                                            font.pixelSize: 13
                                            color: sheet.foreground
                                            anchors.verticalCenter: parent.verticalCenter
                                        }
                                        TintedIcon {
                                            source: Qt.resolvedUrl("icons/arrow_forward.svg")
                                            size: 14
                                            color: sheet.secondary
                                            anchors.verticalCenter: parent.verticalCenter
                                        }
                                    }
                                }
                                onClicked: sheet.viewModel.sendFollowUp(chip.modelData)
                            }
                        }
                    }
                }
            }
        }

        ColumnLayout {
            objectName: "query_no_key_guide"
            visible: sheet.viewModel && !sheet.viewModel.hasKey
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: 28
            spacing: 12
            Item { Layout.fillHeight: true }
            TintedIcon {
                Layout.alignment: Qt.AlignHCenter
                source: Qt.resolvedUrl("icons/key.svg")
                size: 36
                color: sheet.accent
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: "尚未配置 AI 密钥"
                font.pixelSize: 17
                font.weight: Font.DemiBold
                color: sheet.foreground
            }
            Text {
                Layout.fillWidth: true
                text: "配置一个 API Key（默认兼容 DeepSeek / OpenAI 协议），即可随时一键解析字词拼音、典故出处与长句白话解读，并支持伴读追问。"
                font.pixelSize: 13
                lineHeight: 1.4
                color: sheet.secondary
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
            }
            BoomButton {
                objectName: "query_configure_button"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 8
                text: "立即配置 AI Key"
                onClicked: sheet.viewModel.openSettings()
            }
            Item { Layout.fillHeight: true }
        }

        // The follow-up bar.
        Rectangle {
            visible: sheet.viewModel && sheet.viewModel.showInputBar
            Layout.fillWidth: true
            implicitHeight: inputRow.implicitHeight + 20
            color: "transparent"
            Rectangle { anchors { left: parent.left; right: parent.right; top: parent.top } height: 1; color: sheet.border }
            Rectangle {
                id: inputRow
                anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; leftMargin: 16; rightMargin: 16 }
                implicitHeight: Math.max(48, inputScroll.implicitHeight + 12)
                radius: 24
                color: sheet.fill
                border.color: sheet.border
                // The whole rounded field takes a click into the box, not only its line of text.
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.IBeamCursor
                    onPressed: inputField.forceActiveFocus()
                }
                ScrollView {
                    id: inputScroll
                    anchors { left: parent.left; right: sendButton.left; verticalCenter: parent.verticalCenter; leftMargin: 16; rightMargin: 8 }
                    implicitHeight: Math.min(inputField.implicitHeight, inputMetrics.height * 4 + 8)
                    // The text wraps: a sideways bar would only lie over the line being typed.
                    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
                    TextArea {
                        id: inputField
                        objectName: "query_input"
                        placeholderText: sheet.viewModel && sheet.viewModel.loading ? "伴读回复中，可先想好下一问..." : "继续追问..."
                        placeholderTextColor: sheet.withAlpha(sheet.foreground, 0.45)
                        font.pixelSize: 14
                        color: sheet.foreground
                        wrapMode: TextEdit.Wrap
                        background: null
                        padding: 0
                        topPadding: 4
                        bottomPadding: 4
                        selectByMouse: true
                        onActiveFocusChanged: {
                            if (activeFocus) {
                                sheet.fraction = 1
                                Qt.callLater(sheet.scrollToEnd, true)
                            }
                        }
                    }
                    FontMetrics { id: inputMetrics; font: inputField.font }
                }
                AbstractButton {
                    id: sendButton
                    objectName: "query_send_button"
                    anchors { right: parent.right; rightMargin: 6; verticalCenter: parent.verticalCenter }
                    width: 36
                    height: 36
                    enabled: sheet.viewModel && sheet.viewModel.canSend && inputField.text.trim() !== ""
                    ToolTip.visible: hovered
                    ToolTip.text: "发送追问"
                    Accessible.name: "发送追问"
                    background: Rectangle { radius: 18; color: sendButton.enabled ? sheet.accent : sheet.withAlpha(sheet.foreground, 0.12) }
                    contentItem: Item {
                        TintedIcon {
                            anchors.centerIn: parent
                            source: Qt.resolvedUrl("icons/arrow_upward.svg")
                            size: 18
                            color: sendButton.enabled ? "white" : sheet.withAlpha(sheet.foreground, 0.4)
                        }
                    }
                    onClicked: sheet.viewModel.sendFollowUp(inputField.text)
                }
            }
        }
    }

    // The mode picker.
    Popup {
        id: modePicker
        parent: Overlay.overlay
        width: sheet.width
        x: sheet.x
        y: (parent ? parent.height : 800) - height
        modal: true
        padding: 16
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        background: Rectangle {
            color: sheet.viewModel ? sheet.viewModel.background : "white"
            radius: 24
            Rectangle {
                anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                height: parent.radius
                color: parent.color
            }
        }
        contentItem: ColumnLayout {
            spacing: 12
            RowLayout {
                Layout.fillWidth: true
                Text { text: "查询模式"; font.pixelSize: 16; font.weight: Font.DemiBold; color: sheet.foreground; Layout.fillWidth: true }
                ToolButton {
                    ToolTip.visible: hovered
                    ToolTip.text: "关闭"
                    contentItem: Item { AppIcon { anchors.centerIn: parent; name: "close"; size: 20; color: sheet.secondary } }
                    onClicked: modePicker.close()
                }
            }
            Repeater {
                model: [
                    { code: "explain", label: "释义", text: "查证与解读——字词拼音、出处典故、白话翻译、史实求证，像一本随翻随查的参考书。" },
                    { code: "explore", label: "探讨", text: "观点与启发——伴读给出自己的理解和角度，可赞同可反驳，陪你把一段话想深。" }
                ]
                delegate: AbstractButton {
                    id: modeCard
                    required property var modelData
                    readonly property bool current: sheet.viewModel && sheet.viewModel.modeCode === modelData.code
                    objectName: "query_mode_" + modelData.code
                    Layout.fillWidth: true
                    implicitHeight: cardColumn.implicitHeight + 24
                    background: Rectangle {
                        radius: 14
                        color: modeCard.current ? sheet.withAlpha(sheet.accent, 0.08) : sheet.fill
                        border.width: modeCard.current ? 1.5 : 1
                        border.color: modeCard.current ? sheet.accent : sheet.border
                    }
                    contentItem: Item {
                        ColumnLayout {
                            id: cardColumn
                            anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; leftMargin: 14; rightMargin: 14 }
                            spacing: 4
                            RowLayout {
                                Text {
                                    text: modeCard.modelData.label
                                    font.pixelSize: 15
                                    font.weight: Font.DemiBold
                                    color: modeCard.current ? sheet.accent : sheet.foreground
                                    Layout.fillWidth: true
                                }
                                AppIcon { visible: modeCard.current; name: "check"; size: 18; color: sheet.accent }
                            }
                            Text {
                                Layout.fillWidth: true
                                text: modeCard.modelData.text
                                font.pixelSize: 13
                                lineHeight: 1.35
                                color: sheet.secondary
                                wrapMode: Text.Wrap
                            }
                        }
                    }
                    onClicked: {
                        modePicker.close()
                        sheet.viewModel.chooseMode(modeCard.modelData.code)
                    }
                }
            }
        }
    }
}
