import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvik.Ui
import Wrenly.Ui

// "同步历史": the sync state in a card with the manual sync, and below it the
// passes of the last 30 days that this device keeps.
Page {
    id: page
    objectName: "SyncHistoryPage"
    property var request
    readonly property SyncHistoryViewModel viewModel: history

    readonly property color pageColor: AppTheme.dark ? "black" : "#F7F7F8"
    readonly property color cardColor: AppTheme.dark ? "#1C1C1E" : "white"
    readonly property color lineColor: AppTheme.dark ? Qt.rgba(1, 1, 1, 0.06) : Qt.rgba(0, 0, 0, 0.05)
    readonly property color captionColor: AppTheme.dark ? "#8E8E93" : "#6E6E73"
    readonly property color textColor: AppTheme.dark ? "white" : "#171717"
    readonly property color accent: "#BC513B"
    readonly property color danger: "#D5483A"

    function close() {
        if (StackView.view)
            StackView.view.pop()
    }

    SyncHistoryViewModel {
        id: history
        services: ScreenServices
    }

    focus: true
    Keys.onEscapePressed: page.close()
    background: Rectangle { color: page.pageColor }

    header: Rectangle {
        implicitHeight: 56
        color: page.pageColor
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 20
            spacing: 4
            ToolButton {
                visible: page.StackView.view !== null && page.StackView.index > 0
                Layout.preferredWidth: 44
                Layout.preferredHeight: 44
                ToolTip.visible: hovered
                ToolTip.text: "返回"
                Accessible.name: "返回"
                contentItem: Item {
                    AppIcon { anchors.centerIn: parent; name: "chevron_left"; size: 24; color: AppTheme.onSurface }
                }
                onClicked: page.close()
            }
            Text {
                Layout.fillWidth: true
                Layout.leftMargin: 12
                text: "同步历史"
                font.pixelSize: 18
                font.weight: Font.Bold
                color: AppTheme.onSurface
                elide: Text.ElideRight
            }
        }
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: body.implicitHeight + 12 + 24
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: body
            x: Math.max(20, (scroller.width - width) / 2)
            y: 12
            width: Math.min(scroller.width - 40, 720)
            spacing: 0

            Rectangle {
                objectName: "syncStatusCard"
                Layout.fillWidth: true
                implicitHeight: card.implicitHeight + 32
                radius: 14
                color: page.cardColor
                border.width: 1
                border.color: page.lineColor
                ColumnLayout {
                    id: card
                    anchors { left: parent.left; right: parent.right; top: parent.top; margins: 16 }
                    spacing: 12
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        Item {
                            Layout.alignment: Qt.AlignTop
                            Layout.topMargin: 1
                            implicitWidth: 15
                            implicitHeight: 15
                            BusyIndicator {
                                anchors.centerIn: parent
                                width: 13
                                height: 13
                                padding: 0
                                visible: history.phase === SyncHistoryViewModel.Syncing
                                running: visible
                            }
                            AppIcon {
                                anchors.centerIn: parent
                                visible: history.phase !== SyncHistoryViewModel.Syncing
                                name: history.phase === SyncHistoryViewModel.Failed ? "error" : "check_circle"
                                size: 15
                                color: history.phase === SyncHistoryViewModel.Failed ? page.danger : page.accent
                            }
                        }
                        Text {
                            objectName: "syncStatusText"
                            Layout.fillWidth: true
                            text: history.statusText
                            font.pixelSize: 13
                            color: page.textColor
                            wrapMode: Text.Wrap
                        }
                    }
                    Button {
                        id: syncButton
                        objectName: "syncNowButton"
                        Layout.fillWidth: true
                        enabled: history.canSync
                        topPadding: 10
                        bottomPadding: 10
                        Accessible.name: label.text
                        background: Rectangle {
                            radius: 10
                            color: page.accent
                            opacity: syncButton.enabled ? (syncButton.down ? 0.85 : 1) : 0.45
                        }
                        contentItem: Item {
                            implicitHeight: 20
                            Row {
                                anchors.centerIn: parent
                                spacing: 8
                                Item {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 16
                                    height: 16
                                    BusyIndicator {
                                        anchors.centerIn: parent
                                        width: 14
                                        height: 14
                                        padding: 0
                                        visible: history.phase === SyncHistoryViewModel.Syncing
                                        running: visible
                                        palette.dark: "white"
                                    }
                                    AppIcon {
                                        anchors.centerIn: parent
                                        visible: history.phase !== SyncHistoryViewModel.Syncing
                                        name: "sync"
                                        size: 16
                                        color: "white"
                                    }
                                }
                                Text {
                                    id: label
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: history.phase === SyncHistoryViewModel.Syncing ? "正在同步…" : "立即同步"
                                    font.pixelSize: 14
                                    font.weight: Font.Medium
                                    color: "white"
                                }
                            }
                        }
                        onClicked: history.syncNow()
                    }
                }
            }

            Text {
                objectName: "syncHistoryCaption"
                Layout.fillWidth: true
                Layout.topMargin: 20
                Layout.leftMargin: 4
                Layout.bottomMargin: 8
                text: history.caption
                font.pixelSize: 12
                color: page.captionColor
                wrapMode: Text.Wrap
            }

            Rectangle {
                objectName: "syncHistoryList"
                visible: history.entries.length > 0
                Layout.fillWidth: true
                implicitHeight: rows.implicitHeight
                radius: 14
                color: page.cardColor
                border.width: 1
                border.color: page.lineColor
                Column {
                    id: rows
                    width: parent.width
                    Repeater {
                        model: history.entries
                        delegate: Item {
                            required property var modelData
                            required property int index
                            width: rows.width
                            implicitHeight: entry.implicitHeight + 20
                            height: implicitHeight
                            Rectangle {
                                visible: index > 0
                                x: 52
                                width: parent.width - 52
                                height: 0.6
                                color: page.lineColor
                            }
                            RowLayout {
                                id: entry
                                anchors { left: parent.left; right: parent.right; top: parent.top; leftMargin: 16; rightMargin: 16; topMargin: 10 }
                                spacing: 10
                                AppIcon {
                                    Layout.alignment: Qt.AlignTop
                                    Layout.topMargin: 1
                                    name: modelData.ok ? "check_circle" : "error"
                                    size: 16
                                    color: modelData.ok ? page.accent : page.danger
                                }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 3
                                    RowLayout {
                                        Layout.fillWidth: true
                                        spacing: 8
                                        Text {
                                            Layout.fillWidth: true
                                            text: modelData.title
                                            font.pixelSize: 14
                                            color: page.textColor
                                            elide: Text.ElideRight
                                            maximumLineCount: 1
                                        }
                                        Text {
                                            text: modelData.time
                                            font.pixelSize: 11
                                            color: page.captionColor
                                        }
                                    }
                                    Text {
                                        Layout.fillWidth: true
                                        text: modelData.detail
                                        font.pixelSize: 12
                                        color: modelData.ok ? page.captionColor : page.danger
                                        wrapMode: Text.Wrap
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
