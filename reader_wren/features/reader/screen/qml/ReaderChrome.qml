import QtQuick
import QtQuick.Controls
import Wrenly.Ui

// The bottom chrome: 背景, 排版 and 笔记, with the skin or typography panel
// above them. It changes nothing itself: every pick goes to the view model.
Item {
    id: chrome
    required property var viewModel
    readonly property var opts: viewModel.options
    readonly property color fg: opts.foreground || "black"
    readonly property int mode: viewModel.bottomPanelMode
    property real bottomInset: 0
    readonly property var skins: viewModel.skins

    Item {
        id: bar
        objectName: "readerChromeBar"
        width: parent.width
        height: content.height + (chrome.bottomInset > 0 ? 8 : 12) + 8
        // Slides by its own height, so a panel growing while it shows keeps the bar on the bottom edge.
        property real shown: chrome.viewModel.controlsVisible ? 1 : 0
        y: parent.height - height * shown
        opacity: chrome.viewModel.controlsVisible ? 1 : 0
        enabled: chrome.viewModel.controlsVisible
        Behavior on shown { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }
        Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.OutQuad } }

        Rectangle {
            anchors.fill: parent
            color: chrome.opts.dark ? Qt.tint(chrome.opts.background, Qt.rgba(1, 1, 1, 0.08)) : chrome.opts.background
            Rectangle { width: parent.width; height: 1; color: Qt.alpha(chrome.fg, 0.1) }
        }
        MouseArea { anchors.fill: parent }

        Column {
            id: content
            y: 8
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width - 24, 520)
            spacing: 8

            // The expanded panel grows and shrinks from the bar upwards as the panels change.
            Item {
                id: expanded
                objectName: "expandedPanel"
                width: parent.width
                height: chrome.mode === 1 ? skinPanel.height : chrome.mode === 2 ? typographyScroll.height : 0
                visible: height > 0
                clip: true
                Behavior on height { NumberAnimation { duration: 220; easing.type: Easing.InOutCubic } }

                // The skin panel.
                Grid {
                    id: skinPanel
                    visible: chrome.mode === 1
                    objectName: "skinPanel"
                    anchors.bottom: parent.bottom
                    columns: 4
                    width: parent.width
                    columnSpacing: (width - 4 * 64) / 3
                    rowSpacing: 10
                    Repeater {
                        model: chrome.skins
                        delegate: Column {
                            required property var modelData
                            objectName: "skin_" + modelData.id
                            readonly property bool current: chrome.opts.skin === modelData.id
                            width: 64; spacing: 4
                            Rectangle {
                                anchors.horizontalCenter: parent.horizontalCenter
                                width: 48; height: 48; radius: 24
                                color: modelData.bg
                                border.width: parent.current ? 3 : 1
                                border.color: parent.current ? "#42B883" : (modelData.dark ? Qt.rgba(1, 1, 1, 0.35) : Qt.rgba(0, 0, 0, 0.2))
                                Text { anchors.centerIn: parent; visible: parent.parent.current; text: "✓"; color: "#42B883"; font.bold: true; font.pixelSize: 18 }
                            }
                            Text {
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: modelData.label
                                color: parent.current ? "#42B883" : chrome.fg
                                font.pixelSize: 12; font.weight: parent.current ? Font.DemiBold : Font.Normal
                            }
                            TapHandler { onTapped: chrome.viewModel.setSkin(modelData.id) }
                        }
                    }
                }

                // The typography panel, scrolling beyond 340 px.
                Flickable {
                    id: typographyScroll
                    visible: chrome.mode === 2
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: Math.min(340, typographyPanel.height)
                    contentWidth: width
                    contentHeight: typographyPanel.height
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar { policy: typographyScroll.contentHeight > typographyScroll.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

                    Column {
                        id: typographyPanel
                        objectName: "typographyPanel"
                        width: typographyScroll.width
                        spacing: 8

                        component Label44: Text { width: 44; color: chrome.fg; font.pixelSize: 13; anchors.verticalCenter: parent.verticalCenter }
                        component Segments: Row {
                            id: seg
                            property var options: []
                            property var current
                            signal picked(var value)
                            width: parent.width - 44
                            height: 32
                            Repeater {
                                model: seg.options
                                delegate: Rectangle {
                                    required property var modelData
                                    required property int index
                                    readonly property bool selected: seg.current === modelData.value
                                    objectName: "segment_" + modelData.value
                                    width: seg.width / seg.options.length; height: 32
                                    color: selected ? Qt.alpha("#42B883", 0.14) : "transparent"
                                    border { color: Qt.alpha(chrome.fg, 0.15); width: 1 }
                                    Text {
                                        anchors.centerIn: parent
                                        text: modelData.label
                                        color: parent.selected ? "#42B883" : chrome.fg
                                        font.pixelSize: 12; font.weight: parent.selected ? Font.DemiBold : Font.Normal
                                    }
                                    TapHandler { onTapped: seg.picked(modelData.value) }
                                }
                            }
                        }

                        Row {
                            width: parent.width
                            Label44 { text: "字号" }
                            Row {
                                width: parent.width - 44; height: 32
                                Repeater {
                                    model: [{ key: "smaller", label: "A-" }, { key: "size", label: "" }, { key: "larger", label: "A+" }]
                                    delegate: Rectangle {
                                        required property var modelData
                                        objectName: "font_" + modelData.key
                                        readonly property bool enabledButton: modelData.key === "smaller" ? chrome.opts.canShrink
                                                                              : modelData.key === "larger" ? chrome.opts.canGrow : true
                                        width: parent.width / 3; height: 32
                                        color: "transparent"
                                        border { color: Qt.alpha(chrome.fg, 0.15); width: 1 }
                                        Text {
                                            anchors.centerIn: parent
                                            text: modelData.key === "size" ? Math.round(chrome.opts.fontSize) : modelData.label
                                            color: chrome.fg
                                            opacity: parent.enabledButton ? 1 : 0.35
                                            font.pixelSize: 13
                                        }
                                        TapHandler {
                                            enabled: parent.enabledButton && parent.modelData.key !== "size"
                                            onTapped: chrome.viewModel.changeFontSize(parent.modelData.key === "smaller" ? -1 : 1)
                                        }
                                    }
                                }
                            }
                        }
                        Row {
                            width: parent.width
                            Label44 { text: "行距" }
                            Segments {
                                options: [{ value: 1.5, label: "紧凑" }, { value: 2.0, label: "适中" }, { value: 2.4, label: "宽松" }]
                                current: chrome.opts.lineHeight
                                onPicked: value => chrome.viewModel.setLineHeight(value)
                            }
                        }
                        Row {
                            width: parent.width
                            Label44 { text: "字体" }
                            Segments {
                                options: [{ value: "system", label: "系统黑体" }, { value: "kai", label: "霞鹜文楷" }, { value: "serif", label: "思源宋体" }]
                                current: chrome.opts.fontFamily
                                onPicked: value => chrome.viewModel.setFontFamily(value)
                            }
                        }
                        Row {
                            width: parent.width
                            Label44 { text: "翻页" }
                            Segments {
                                options: [{ value: "slide", label: "左右翻页" }, { value: "scroll", label: "上下滚动" }]
                                current: chrome.opts.turnMode === "scroll" ? "scroll" : "slide"
                                onPicked: value => chrome.viewModel.setTurnMode(value)
                            }
                        }
                        Row {
                            width: parent.width
                            Label44 { text: "版心" }
                            Segments {
                                options: [{ value: 0, label: "黄金版心" }, { value: 1, label: "宽版" }, { value: 2, label: "全宽" }]
                                current: chrome.viewModel.widthMode
                                onPicked: value => chrome.viewModel.setWidthMode(value)
                            }
                        }
                    }
                }
            }

            Row {
                width: parent.width
                height: 48
                Repeater {
                    model: [
                        { key: "background", label: "背景", icon: "light_mode", active: chrome.mode === 1 },
                        { key: "typography", label: "排版", icon: "text_fields", active: chrome.mode === 2 },
                        { key: "notes", label: "笔记", icon: "notes", active: chrome.viewModel.notesDrawerOpen }
                    ]
                    delegate: Item {
                        required property var modelData
                        objectName: "chrome_" + modelData.key
                        width: parent.width / 3; height: 48
                        readonly property color tint: modelData.active ? "#42B883" : chrome.fg
                        Rectangle {
                            anchors.centerIn: parent
                            width: 72; height: 46; radius: 10
                            color: parent.modelData.active ? Qt.alpha("#42B883", 0.12) : "transparent"
                        }
                        Column {
                            anchors.centerIn: parent
                            spacing: 2
                            Row {
                                anchors.horizontalCenter: parent.horizontalCenter
                                spacing: 3
                                AppIcon { name: modelData.icon; width: 22; height: 22; color: tint }
                                Text {
                                    visible: modelData.key === "notes" && chrome.viewModel.highlights.length > 0
                                    text: chrome.viewModel.highlights.length
                                    color: tint; font.pixelSize: 11
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                            }
                            Text {
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: modelData.label; color: tint
                                font.pixelSize: 11; font.weight: modelData.active ? Font.DemiBold : Font.Normal
                            }
                        }
                        TapHandler {
                            onTapped: {
                                if (modelData.key === "background") chrome.viewModel.backgroundTap()
                                else if (modelData.key === "typography") chrome.viewModel.settingsTap()
                                else chrome.viewModel.toggleNotesDrawer()
                            }
                        }
                    }
                }
            }
        }
    }
}
