import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Wrenly.Ui
import Wrenly.PdfScreen

// The bars over the pages: back, title, page thought, bookmark and search on
// top; the page slider, the open panel (skins, or reading mode and margin
// crop) and the navigation row below. Hidden bars slide out and take no input.
Item {
    id: chrome
    required property PdfReaderViewModel vm
    signal contentsRequested()
    signal searchRequested()

    readonly property color foreground: vm.skin.foreground || "#222222"
    readonly property color background: vm.skin.background || "white"
    readonly property bool dark: vm.skin.dark === true
    readonly property color barColor: dark ? Qt.tint(background, Qt.rgba(1, 1, 1, 0.08)) : background
    readonly property color accent: "#BC513B"
    readonly property bool shown: vm.controlsVisible

    component BarButton: ToolButton {
        id: button
        property string iconName
        property bool accented: false
        property string tip
        implicitWidth: 40; implicitHeight: 40
        ToolTip.text: tip; ToolTip.visible: hovered && tip !== ""; ToolTip.delay: 400
        background: Rectangle { radius: 8; color: button.hovered ? Qt.alpha(chrome.foreground, 0.06) : "transparent" }
        contentItem: Item {
            AppIcon {
                anchors.centerIn: parent
                name: button.iconName; width: 20; height: 20
                color: button.accented ? chrome.accent : Qt.alpha(chrome.foreground, button.enabled ? 0.85 : 0.3)
            }
        }
    }

    Rectangle {
        id: topBar
        objectName: "pdfTopBar"
        width: parent.width
        height: 56
        y: chrome.shown ? 0 : -height
        opacity: chrome.shown ? 1 : 0
        enabled: chrome.shown
        color: chrome.barColor
        Behavior on y { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }
        Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.OutQuad } }
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 0.5; color: Qt.alpha(chrome.foreground, 0.08) }

        RowLayout {
            anchors { fill: parent; leftMargin: 8; rightMargin: 8 }
            spacing: 4
            BarButton { objectName: "pdfBack"; iconName: "arrow_back"; tip: "返回书架"; onClicked: chrome.vm.exitReader() }
            Column {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    width: parent.width
                    text: chrome.vm.bookTitle
                    elide: Text.ElideRight
                    font.pixelSize: 15; font.weight: Font.DemiBold
                    color: chrome.foreground
                }
                Text {
                    objectName: "pdfSubtitle"
                    width: parent.width
                    visible: text !== ""
                    text: chrome.vm.subtitle
                    elide: Text.ElideRight
                    font.pixelSize: 12
                    color: Qt.alpha(chrome.foreground, 0.65)
                }
            }
            BarButton {
                objectName: "pdfPageThought"
                iconName: "notes"
                enabled: chrome.vm.pageCount >= 1
                accented: chrome.vm.thoughtCount > 0
                tip: chrome.vm.thoughtCount > 0 ? "查看本页想法" : "记录本页想法"
                onClicked: chrome.vm.pageThoughtTap()
            }
            BarButton {
                objectName: "pdfBookmark"
                iconName: chrome.vm.bookmarked ? "bookmark_filled" : "bookmark_outlined"
                enabled: chrome.vm.pageCount >= 1
                accented: chrome.vm.bookmarked
                tip: chrome.vm.bookmarked ? "移除书签" : "添加书签"
                onClicked: chrome.vm.toggleBookmark()
            }
            BarButton {
                objectName: "pdfSearch"
                iconName: "search"
                enabled: chrome.vm.pageCount >= 1
                tip: "全书搜索"
                onClicked: chrome.searchRequested()
            }
        }
    }

    Rectangle {
        id: bottomBar
        objectName: "pdfBottomBar"
        width: parent.width
        height: bottomColumn.implicitHeight
        y: chrome.shown ? parent.height - height : parent.height
        opacity: chrome.shown ? 1 : 0
        enabled: chrome.shown
        color: chrome.barColor
        Behavior on y { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }
        Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.OutQuad } }
        Behavior on height { NumberAnimation { duration: 220; easing.type: Easing.InOutCubic } }
        Rectangle { width: parent.width; height: 0.5; color: Qt.alpha(chrome.foreground, 0.08) }

        ColumnLayout {
            id: bottomColumn
            width: parent.width
            spacing: 0

            RowLayout {
                visible: chrome.vm.pageCount > 1
                Layout.fillWidth: true
                Layout.leftMargin: 16; Layout.rightMargin: 16; Layout.topMargin: 8
                spacing: 10
                Text {
                    objectName: "pdfSliderPage"
                    text: chrome.vm.sliderPage
                    color: Qt.alpha(chrome.foreground, 0.75)
                    font.pixelSize: 12
                }
                Slider {
                    id: slider
                    objectName: "pdfSlider"
                    Layout.fillWidth: true
                    from: 1; to: Math.max(2, chrome.vm.pageCount)
                    stepSize: 1
                    value: Math.max(1, Math.min(chrome.vm.pageCount, chrome.vm.sliderPage))
                    onMoved: chrome.vm.dragSlider(Math.round(value))
                    onPressedChanged: if (!pressed) chrome.vm.releaseSlider()
                    background: Item {
                        x: slider.leftPadding; y: slider.topPadding + slider.availableHeight / 2 - 1.25
                        width: slider.availableWidth; height: 2.5
                        Rectangle { anchors.fill: parent; radius: 1.25; color: Qt.alpha(chrome.foreground, 0.16) }
                        Rectangle { width: slider.visualPosition * parent.width; height: parent.height; radius: 1.25; color: chrome.accent }
                    }
                    handle: Rectangle {
                        x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
                        y: slider.topPadding + slider.availableHeight / 2 - height / 2
                        width: 14; height: 14; radius: 7
                        color: chrome.accent
                        Rectangle { anchors.centerIn: parent; width: 32; height: 32; radius: 16; color: Qt.alpha(chrome.accent, 0.15); visible: slider.pressed }
                    }
                }
                Text {
                    text: chrome.vm.pageCount
                    color: Qt.alpha(chrome.foreground, 0.55)
                    font.pixelSize: 12
                }
            }

            // The skins, four to a row.
            GridLayout {
                visible: chrome.vm.bottomPanel === PdfReaderViewModel.PanelBackground
                Layout.fillWidth: true
                Layout.margins: 12
                columns: 4
                rowSpacing: 8; columnSpacing: 8
                Repeater {
                    model: chrome.vm.skins
                    delegate: Rectangle {
                        required property var modelData
                        readonly property bool current: modelData.id === chrome.vm.skin.id
                        Layout.fillWidth: true
                        Layout.preferredHeight: 38
                        radius: 8
                        color: modelData.bg
                        border { width: current ? 1.8 : 0.8; color: current ? chrome.accent : Qt.alpha(chrome.foreground, 0.16) }
                        Text {
                            anchors.centerIn: parent
                            text: modelData.label
                            color: modelData.dark ? "#D8D8D8" : "#333333"
                            font.pixelSize: 13; font.weight: parent.current ? Font.DemiBold : Font.Normal
                        }
                        TapHandler { onTapped: chrome.vm.updateSkin(modelData.id) }
                    }
                }
            }

            ColumnLayout {
                visible: chrome.vm.bottomPanel === PdfReaderViewModel.PanelReading
                Layout.fillWidth: true
                Layout.margins: 12
                spacing: 10
                component ModeChip: Rectangle {
                    id: chip
                    property string label
                    property bool selected
                    signal chosen()
                    Layout.fillWidth: true
                    Layout.preferredHeight: 36
                    radius: 10
                    color: selected ? Qt.alpha(chrome.accent, 0.12) : Qt.alpha(chrome.foreground, 0.06)
                    border { width: selected ? 1.4 : 0.8; color: selected ? chrome.accent : Qt.alpha(chrome.foreground, 0.14) }
                    Text {
                        anchors.centerIn: parent
                        text: chip.label
                        color: chip.selected ? chrome.accent : chrome.foreground
                        font.pixelSize: 13; font.weight: chip.selected ? Font.DemiBold : Font.Normal
                    }
                    TapHandler { onTapped: chip.chosen() }
                }
                RowLayout {
                    spacing: 10
                    Text { text: "翻页方式"; font.pixelSize: 13; color: Qt.alpha(chrome.foreground, 0.75) }
                    ModeChip { objectName: "pdfModePaged"; label: "左右翻页"; selected: !chrome.vm.scrollMode; onChosen: chrome.vm.switchScrollMode(false) }
                    ModeChip { objectName: "pdfModeScroll"; label: "上下滚动"; selected: chrome.vm.scrollMode; onChosen: chrome.vm.switchScrollMode(true) }
                }
                RowLayout {
                    visible: !chrome.vm.scrollMode
                    Text { Layout.fillWidth: true; text: "自动切白边"; font.pixelSize: 13; color: Qt.alpha(chrome.foreground, 0.75) }
                    Switch {
                        objectName: "pdfAutoCrop"
                        checked: chrome.vm.autoCrop
                        palette.highlight: chrome.accent
                        onToggled: chrome.vm.toggleAutoCrop(checked)
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 12; Layout.rightMargin: 12; Layout.topMargin: 8; Layout.bottomMargin: 12
                component NavItem: Rectangle {
                    id: nav
                    property string iconName
                    property string label
                    property bool selected: false
                    signal chosen()
                    Layout.fillWidth: true
                    Layout.preferredHeight: 52
                    radius: 8
                    color: selected ? Qt.alpha(chrome.accent, 0.10) : "transparent"
                    Column {
                        anchors.centerIn: parent
                        spacing: 3
                        AppIcon { anchors.horizontalCenter: parent.horizontalCenter; name: nav.iconName; width: 22; height: 22; color: nav.selected ? chrome.accent : chrome.foreground }
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: nav.label
                            font.pixelSize: 11; font.weight: nav.selected ? Font.DemiBold : Font.Normal
                            color: nav.selected ? chrome.accent : chrome.foreground
                        }
                    }
                    TapHandler { onTapped: nav.chosen() }
                }
                NavItem { objectName: "pdfNavContents"; iconName: "book_outlined"; label: "目录"; onChosen: chrome.contentsRequested() }
                NavItem {
                    objectName: "pdfNavBackground"
                    iconName: "light_mode"; label: "背景"
                    selected: chrome.vm.bottomPanel === PdfReaderViewModel.PanelBackground
                    onChosen: chrome.vm.toggleBottomPanel(PdfReaderViewModel.PanelBackground)
                }
                NavItem {
                    objectName: "pdfNavReading"
                    iconName: "text_fields"; label: "阅读"
                    selected: chrome.vm.bottomPanel === PdfReaderViewModel.PanelReading
                    onChosen: chrome.vm.toggleBottomPanel(PdfReaderViewModel.PanelReading)
                }
            }
        }
    }
}
