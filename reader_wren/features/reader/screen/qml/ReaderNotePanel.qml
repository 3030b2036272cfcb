import QtQuick
import QtQuick.Controls
import Wrenly.Ui

// The sheet of one highlight: its passage (or chapter), tools, style strip,
// AI explanation threads and notes. It changes nothing itself: every action is
// a signal to the reader that hosts it, which rebuilds it with the new highlight.
// Shared by both readers; a host without AI leaves `canQuery` false.
Item {
    id: panel
    objectName: "notePanel"
    // The highlight as the reader's view model describes it (id, chapter,
    // title, headline, type, color, notes, threads).
    property var highlight: ({})
    property color background: "white"
    property color foreground: "black"
    property bool dark: false
    property real bottomInset: 0
    property bool closing: false
    property bool canQuery: false
    property var formatTime: function (time) { return "" }

    signal writeNote()
    signal editNote(string noteId)
    signal deleteNote(string noteId)
    signal styleChanged(int type, int color)
    signal copyText()
    signal shareQuote()
    signal deleteHighlight()
    signal query()
    signal deleteAiThread(string threadId)
    signal copyAiThread(string threadId)
    signal closeRequested()

    readonly property bool chapter: highlight.chapter === true
    readonly property var notes: highlight.notes || []
    readonly property var threads: highlight.threads || []
    readonly property var barColors: ["#E05344", "#9C77DC", "#4A90E2", "#4EBA75", "#ECA542"]
    property string shownId: ""
    property int selectedType: 0
    property int selectedColor: 0
    property bool showStyleStrip: false
    property bool quoteExpanded: false
    property int knownNoteCount: 0
    property var expandedThreads: ({})
    property real slide: 0

    onHighlightChanged: {
        if (highlight.id === undefined)
            return
        if (highlight.id !== shownId) {
            shownId = highlight.id
            selectedType = highlight.type
            selectedColor = highlight.color
            quoteExpanded = false
            showStyleStrip = false
        } else {
            selectedType = highlight.type
            selectedColor = highlight.color
            // A new note shows at the end of the list: follow it there.
            if (notes.length > knownNoteCount)
                Qt.callLater(() => scrollDown.start())
        }
        knownNoteCount = notes.length
    }
    Component.onCompleted: slideIn.start()
    onClosingChanged: if (closing) slideOut.start()
    NumberAnimation { id: slideIn; target: panel; property: "slide"; from: 0; to: 1; duration: 260; easing.type: Easing.OutCubic }
    NumberAnimation { id: slideOut; target: panel; property: "slide"; to: 0; duration: 260; easing.type: Easing.InCubic }
    NumberAnimation {
        id: scrollDown
        target: list; property: "contentY"; duration: 280; easing.type: Easing.OutCubic
        to: Math.max(0, list.contentHeight - list.height)
    }

    Rectangle {
        anchors.fill: parent
        color: "black"
        opacity: (panel.dark ? 0.22 : 0.16) * panel.slide
        MouseArea { anchors.fill: parent; onClicked: panel.closeRequested() }
    }

    Rectangle {
        id: sheet
        width: parent.width
        height: parent.height * 0.88
        y: parent.height - height * panel.slide
        radius: 24
        color: panel.background
        border { color: Qt.alpha(panel.foreground, 0.08); width: 1 }
        MouseArea { anchors.fill: parent }

        Item {
            id: header
            width: parent.width; height: 52
            Text {
                anchors { left: parent.left; leftMargin: 20; verticalCenter: parent.verticalCenter }
                text: panel.highlight.title || ""
                color: panel.foreground
                font.pixelSize: 16; font.bold: true
            }
            ToolButton {
                anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
                objectName: "notePanelClose"
                ToolTip.text: "关闭"; ToolTip.visible: hovered
                contentItem: Item { AppIcon { anchors.centerIn: parent; name: "close"; color: panel.foreground; width: 20; height: 20 } }
                onClicked: panel.closeRequested()
            }
        }

        Flickable {
            id: list
            anchors { top: header.bottom; bottom: parent.bottom; horizontalCenter: parent.horizontalCenter }
            width: Math.min(parent.width, 640)
            contentHeight: column.height + 16 + panel.bottomInset
            clip: true
            boundsBehavior: Flickable.DragAndOvershootBounds
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: column
                x: 16; y: 4
                width: list.width - 32
                spacing: 12

                // The passage, folded to three lines, or the chapter's headline.
                Row {
                    width: parent.width
                    spacing: 8
                    Rectangle {
                        width: 3.5; height: quote.height
                        color: panel.chapter ? "#BC513B" : panel.barColors[panel.selectedColor]
                    }
                    Text {
                        id: quote
                        objectName: "notePanelQuote"
                        width: parent.width - 3.5 - 8 - (foldToggle.visible ? 24 : 0)
                        text: panel.highlight.headline || ""
                        color: panel.foreground
                        wrapMode: Text.Wrap
                        elide: Text.ElideRight
                        maximumLineCount: panel.chapter ? 2 : (panel.quoteExpanded ? 20 : 3)
                        lineHeight: 1.5
                        font.pixelSize: 14
                        font.weight: panel.chapter ? Font.DemiBold : Font.Normal
                        font.family: "Noto Serif CJK SC"
                    }
                    Text {
                        id: foldToggle
                        visible: !panel.chapter && (quote.truncated || panel.quoteExpanded)
                        text: panel.quoteExpanded ? "▴" : "▾"
                        color: Qt.alpha(panel.foreground, 0.6)
                        font.pixelSize: 16
                        MouseArea { anchors.fill: parent; anchors.margins: -6; onClicked: panel.quoteExpanded = !panel.quoteExpanded }
                    }
                }

                Row {
                    id: tools
                    width: parent.width
                    readonly property var entries: panel.chapter
                        ? [{ key: "write", label: "写想法", icon: "chat_outlined" }, { key: "delete", label: "删除", icon: "delete" }]
                        : [{ key: "write", label: "写想法", icon: "chat_outlined" }]
                          .concat(panel.canQuery ? [{ key: "query", label: "查询", icon: "sparkle" }] : [])
                          .concat([{ key: "copy", label: "复制", icon: "copy" }, { key: "style", label: "样式", icon: "palette" },
                                   { key: "quote", label: "书摘", icon: "format_quote" }, { key: "delete", label: "删除", icon: "delete" }])
                    Repeater {
                        model: tools.entries
                        delegate: Item {
                            required property var modelData
                            objectName: "noteTool_" + modelData.key
                            width: tools.width / tools.entries.length; height: 48
                            readonly property color tint: modelData.key === "style" && panel.showStyleStrip ? "#BC513B" : Qt.alpha(panel.foreground, 0.75)
                            Column {
                                anchors.centerIn: parent
                                spacing: 3
                                AppIcon { anchors.horizontalCenter: parent.horizontalCenter; name: modelData.icon; width: 19; height: 19; color: parent.parent.tint }
                                Text { anchors.horizontalCenter: parent.horizontalCenter; text: modelData.label; color: parent.parent.tint; font.pixelSize: 11 }
                            }
                            MouseArea {
                                anchors.fill: parent
                                onClicked: {
                                    const key = modelData.key
                                    if (key === "write") panel.writeNote()
                                    else if (key === "query") panel.query()
                                    else if (key === "copy") panel.copyText()
                                    else if (key === "style") panel.showStyleStrip = !panel.showStyleStrip
                                    else if (key === "quote") panel.shareQuote()
                                    else if (key === "delete") confirm.ask(panel.chapter ? "删除本章想法" : "删除划线",
                                                                           panel.chapter ? "确定要删除本章的全部想法吗？" : "确定要删除整条划线及所有想法吗？",
                                                                           () => panel.deleteHighlight())
                                }
                            }
                        }
                    }
                }

                Rectangle {
                    visible: panel.showStyleStrip && !panel.chapter
                    width: parent.width; height: 44; radius: 12
                    color: Qt.alpha(panel.foreground, 0.05)
                    HighlightStyleStrip {
                        anchors { fill: parent; leftMargin: 6; rightMargin: 6 }
                        type: panel.selectedType
                        color: panel.selectedColor
                        foregroundColor: panel.foreground
                        onTypePicked: t => { panel.selectedType = t; panel.styleChanged(t, panel.selectedColor) }
                        onColorPicked: c => { panel.selectedColor = c; panel.styleChanged(panel.selectedType, c) }
                    }
                }

                Rectangle { width: parent.width; height: 1; color: Qt.alpha(panel.foreground, 0.08) }

                Row {
                    visible: panel.threads.length > 0
                    spacing: 6
                    Text { text: "释义"; color: panel.foreground; font.pixelSize: 14; font.bold: true }
                    Text { text: panel.threads.length; color: "#BC513B"; font.pixelSize: 12 }
                    Text { text: "· AI 伴读留存"; color: Qt.alpha(panel.foreground, 0.5); font.pixelSize: 12 }
                }
                Repeater {
                    model: panel.threads
                    delegate: Rectangle {
                        id: threadCard
                        required property var modelData
                        readonly property bool unfolded: panel.expandedThreads[modelData.id] === true
                        width: column.width
                        height: threadColumn.height + 16
                        color: Qt.alpha(panel.foreground, 0.03)
                        Rectangle { width: 2.2; height: parent.height; color: "#BC513B" }
                        Column {
                            id: threadColumn
                            x: 12; y: 8
                            width: parent.width - 20
                            spacing: 6
                            Item {
                                width: parent.width; height: 18
                                Text {
                                    text: "伴读探讨" + (threadCard.modelData.questions > 0 ? "  追问 " + threadCard.modelData.questions : "")
                                    color: "#BC513B"; font.pixelSize: 12
                                }
                                Text {
                                    anchors.right: parent.right
                                    text: panel.formatTime(threadCard.modelData.time)
                                    color: Qt.alpha(panel.foreground, 0.45); font.pixelSize: 11
                                }
                            }
                            // Folded: the explanation, selectable, cut to three lines.
                            TextEdit {
                                objectName: "threadExplanation"
                                visible: !threadCard.unfolded
                                width: parent.width
                                height: Math.min(implicitHeight, lineMetrics.height * 3 + 4)
                                clip: true
                                text: threadCard.modelData.explanation
                                readOnly: true; selectByMouse: true
                                color: panel.foreground; selectionColor: Qt.alpha("#BC513B", 0.35); selectedTextColor: panel.foreground
                                wrapMode: Text.Wrap
                                font.pixelSize: 14
                                FontMetrics { id: lineMetrics; font.pixelSize: 14 }
                            }
                            Repeater {
                                model: threadCard.unfolded ? threadCard.modelData.messages : []
                                delegate: TextEdit {
                                    required property var modelData
                                    width: threadColumn.width
                                    text: modelData.user ? "问：" + modelData.content : modelData.content
                                    readOnly: true; selectByMouse: true
                                    color: modelData.user ? Qt.alpha(panel.foreground, 0.6) : panel.foreground
                                    selectionColor: Qt.alpha("#BC513B", 0.35); selectedTextColor: panel.foreground
                                    font.pixelSize: modelData.user ? 13 : 14
                                    font.weight: modelData.user ? Font.DemiBold : Font.Normal
                                    wrapMode: Text.Wrap
                                }
                            }
                            Row {
                                spacing: 14
                                Text {
                                    visible: threadCard.modelData.messages.length > 1 || threadCard.modelData.explanation.length > 72
                                    text: threadCard.unfolded ? "收起 ▴" : "展开 ▾"
                                    color: Qt.alpha(panel.foreground, 0.6); font.pixelSize: 11
                                    MouseArea {
                                        anchors.fill: parent
                                        onClicked: {
                                            const next = Object.assign({}, panel.expandedThreads)
                                            next[threadCard.modelData.id] = !threadCard.unfolded
                                            panel.expandedThreads = next
                                        }
                                    }
                                }
                                Text {
                                    visible: panel.canQuery
                                    text: "继续追问"; color: "#BC513B"; font.pixelSize: 11
                                    MouseArea { anchors.fill: parent; onClicked: panel.query() }
                                }
                                Text {
                                    objectName: "threadCopy"
                                    text: "复制"; color: Qt.alpha(panel.foreground, 0.6); font.pixelSize: 11
                                    MouseArea { anchors.fill: parent; anchors.margins: -4; onClicked: panel.copyAiThread(threadCard.modelData.id) }
                                }
                                Text {
                                    visible: panel.canQuery
                                    text: "删除"; color: Qt.alpha(panel.foreground, 0.6); font.pixelSize: 11
                                    MouseArea {
                                        anchors.fill: parent
                                        onClicked: confirm.ask("删除释义", "确定删除这段释义对话吗？（含你的追问）",
                                                               () => panel.deleteAiThread(threadCard.modelData.id))
                                    }
                                }
                            }
                        }
                    }
                }

                Row {
                    spacing: 6
                    Text { text: "想法"; color: panel.foreground; font.pixelSize: 14; font.bold: true }
                    Text { objectName: "noteCountBadge"; text: panel.notes.length; color: "#BC513B"; font.pixelSize: 12 }
                    Text { visible: panel.notes.length > 1; text: "· 思维轨迹"; color: Qt.alpha(panel.foreground, 0.5); font.pixelSize: 12 }
                }
                Text {
                    visible: panel.notes.length === 0
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    topPadding: 16; bottomPadding: 16
                    text: "暂无想法，点上方「写想法」记下第一条思考"
                    color: Qt.alpha(panel.foreground, 0.5); font.pixelSize: 13
                }
                Repeater {
                    model: panel.notes
                    delegate: Rectangle {
                        required property var modelData
                        objectName: "noteCard"
                        width: column.width
                        height: noteColumn.height + 20
                        radius: 12
                        color: Qt.alpha(panel.foreground, 0.04)
                        Column {
                            id: noteColumn
                            x: 12; y: 10
                            width: parent.width - 24
                            spacing: 6
                            TextEdit {
                                width: parent.width
                                text: modelData.content
                                readOnly: true; selectByMouse: true
                                wrapMode: Text.Wrap
                                color: panel.foreground
                                font.pixelSize: 15
                            }
                            Item {
                                width: parent.width; height: 24
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: panel.formatTime(modelData.time) + (modelData.edited ? " (已编辑)" : "")
                                    color: Qt.alpha(panel.foreground, 0.45); font.pixelSize: 11
                                }
                                Row {
                                    anchors.right: parent.right
                                    ToolButton {
                                        implicitWidth: 28; implicitHeight: 24
                                        ToolTip.text: "修改想法"; ToolTip.visible: hovered
                                        contentItem: Item { AppIcon { anchors.centerIn: parent; name: "edit"; color: Qt.alpha(panel.foreground, 0.6); width: 16; height: 16 } }
                                        onClicked: panel.editNote(modelData.id)
                                    }
                                    ToolButton {
                                        implicitWidth: 28; implicitHeight: 24
                                        ToolTip.text: "删除想法"; ToolTip.visible: hovered
                                        contentItem: Item { AppIcon { anchors.centerIn: parent; name: "delete"; color: Qt.alpha(panel.foreground, 0.6); width: 16; height: 16 } }
                                        onClicked: panel.deleteNote(modelData.id)
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    // The panel's own confirmation before a highlight or a thread is deleted.
    Rectangle {
        id: confirm
        objectName: "noteConfirm"
        property var onYes: null
        property alias title: confirmTitle.text
        property alias message: confirmText.text
        function ask(title, message, yes) { confirm.title = title; confirm.message = message; confirm.onYes = yes; visible = true }
        visible: false
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.3)
        MouseArea { anchors.fill: parent; onClicked: confirm.visible = false }
        Rectangle {
            anchors.centerIn: parent
            width: 320; height: 170; radius: 16
            color: panel.background
            Column {
                anchors { fill: parent; margins: 20 }
                spacing: 12
                Text { id: confirmTitle; color: panel.foreground; font.pixelSize: 16; font.bold: true }
                Text { id: confirmText; width: parent.width; wrapMode: Text.Wrap; color: Qt.alpha(panel.foreground, 0.75); font.pixelSize: 14 }
            }
            // Drawn in the skin's colours: the theme's buttons could vanish on a dark skin.
            Row {
                anchors { right: parent.right; bottom: parent.bottom; margins: 16 }
                spacing: 8
                ReaderTextButton {
                    objectName: "confirmCancel"
                    text: "取消"
                    textColor: panel.foreground
                    onClicked: confirm.visible = false
                }
                ReaderTextButton {
                    objectName: "confirmDelete"
                    text: "删除"
                    filled: true
                    fillColor: "#E53935"
                    onClicked: { confirm.visible = false; if (confirm.onYes) confirm.onYes() }
                }
            }
        }
    }
}
