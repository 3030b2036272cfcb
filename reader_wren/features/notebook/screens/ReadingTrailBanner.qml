import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvik.Ui
import Wrenly.Ui
import Wrenly.Library
import Wrenly.Notebook

// The reading trail at the top of the shelf: today's reading, the streak and
// seven days of footprints (a click opens the statistics), and under them a
// pager of today's activities. Shows nothing until its figures are read.
Item {
    id: banner
    property LibraryViewModel shelf: null
    readonly property ReadingTrailViewModel viewModel: trail
    readonly property color accent: "#BC513B"

    implicitHeight: trail.ready ? frame.implicitHeight + 16 : 0
    visible: trail.ready

    ReadingTrailViewModel {
        id: trail
        services: ScreenServices
        library: LibraryServices
        shelf: banner.shelf
        near: banner
        onSealRequested: seal.restart()
    }
    Component.onCompleted: trail.reload()

    NumberAnimation {
        id: seal
        target: banner
        property: "sealProgress"
        from: 0
        to: 1
        duration: 200
    }
    property real sealProgress: 1

    Rectangle {
        id: frame
        anchors { left: parent.left; right: parent.right; top: parent.top; topMargin: 8 }
        implicitHeight: layout.implicitHeight
        radius: 10
        color: AppTheme.dark ? "#1C1C1E" : "white"
        border.width: 1
        border.color: AppTheme.dark ? Qt.rgba(1, 1, 1, 0.08) : Qt.rgba(0, 0, 0, 0.06)

        ColumnLayout {
            id: layout
            anchors { left: parent.left; right: parent.right; top: parent.top }
            spacing: 0

            AbstractButton {
                objectName: "trailSummary"
                Layout.fillWidth: true
                implicitHeight: 84
                leftPadding: 18
                rightPadding: 18
                onClicked: trail.openStats()
                background: Item {}
                contentItem: RowLayout {
                    spacing: 12
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 6
                        Text {
                            objectName: "trailToday"
                            visible: trail.todaySentence !== ""
                            text: trail.todaySentence
                            font.pixelSize: 17
                            font.weight: Font.DemiBold
                            color: AppTheme.onSurface
                        }
                        Row {
                            visible: trail.todaySentence === ""
                            spacing: 0
                            Text { text: trail.todayPrefix; font.pixelSize: 14; color: AppTheme.onSurfaceVariant; anchors.baseline: value.baseline }
                            Text {
                                id: value
                                objectName: "trailValue"
                                text: trail.todayValue
                                font.pixelSize: 24
                                font.weight: Font.Bold
                                color: AppTheme.onSurface
                            }
                            Text { text: " " + trail.todayUnit; font.pixelSize: 14; color: AppTheme.onSurfaceVariant; anchors.baseline: value.baseline }
                        }
                        Row {
                            spacing: 6
                            Rectangle { anchors.verticalCenter: parent.verticalCenter; width: 5; height: 5; radius: 2.5; color: banner.accent }
                            Text { objectName: "trailStreak"; text: trail.streakLine; font.pixelSize: 12; color: AppTheme.onSurfaceVariant }
                        }
                    }
                    Row {
                        spacing: 6
                        Repeater {
                            model: trail.footprints
                            delegate: Column {
                                required property var modelData
                                spacing: 4
                                Item {
                                    width: 14
                                    height: 14
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    Rectangle {
                                        visible: modelData.mark === "ring"
                                        anchors.centerIn: parent
                                        width: 8; height: 8; radius: 4
                                        color: "transparent"
                                        border.width: 1.5
                                        border.color: banner.accent
                                    }
                                    Rectangle {
                                        objectName: "trailSeal"
                                        visible: modelData.mark === "seal"
                                        anchors.centerIn: parent
                                        width: 14; height: 14; radius: 7
                                        color: Qt.rgba(0.74, 0.32, 0.23, 0.16)
                                        border.width: 1
                                        border.color: banner.accent
                                        opacity: banner.sealProgress
                                        scale: 1.25 - 0.25 * banner.sealProgress
                                        Rectangle { anchors.centerIn: parent; width: 6; height: 6; radius: 3; color: banner.accent }
                                    }
                                    Rectangle {
                                        visible: modelData.mark === "today" || modelData.mark === "read"
                                        anchors.centerIn: parent
                                        width: 6; height: 6; radius: 3
                                        color: modelData.mark === "today" ? banner.accent : AppTheme.onSurface
                                    }
                                    Rectangle {
                                        visible: modelData.mark === "none"
                                        anchors.centerIn: parent
                                        width: 3; height: 3; radius: 1.5
                                        color: AppTheme.outlineVariant
                                    }
                                }
                                Text {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: modelData.weekday
                                    font.pixelSize: 10
                                    font.weight: modelData.today ? Font.Bold : Font.Normal
                                    color: modelData.today ? banner.accent : AppTheme.onSurfaceVariant
                                }
                            }
                        }
                    }
                }
            }

            Rectangle {
                visible: trail.items.length > 0
                Layout.fillWidth: true
                implicitHeight: 1
                color: AppTheme.dark ? Qt.rgba(1, 1, 1, 0.08) : Qt.rgba(0, 0, 0, 0.06)
            }

            ListView {
                id: pager
                objectName: "trailPager"
                visible: trail.items.length > 0
                Layout.fillWidth: true
                Layout.preferredHeight: 132
                orientation: ListView.Horizontal
                snapMode: ListView.SnapOneItem
                highlightRangeMode: ListView.StrictlyEnforceRange
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                model: trail.items
                delegate: AbstractButton {
                    id: activity
                    required property var modelData
                    required property int index
                    objectName: "trailItem_" + index
                    width: pager.width
                    height: pager.height
                    topPadding: 14
                    bottomPadding: 14
                    leftPadding: 18
                    rightPadding: 18
                    onClicked: trail.runItem(index)
                    background: Item {}
                    contentItem: ColumnLayout {
                        spacing: 6
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 6
                            Rectangle { width: 5; height: 5; radius: 2.5; color: banner.accent }
                            Text {
                                Layout.preferredWidth: Math.min(implicitWidth, activity.availableWidth * 0.6)
                                text: "《" + activity.modelData.bookTitle + "》"
                                elide: Text.ElideRight
                                font.pixelSize: 13
                                font.weight: Font.Bold
                                color: AppTheme.onSurface
                            }
                            Text { text: activity.modelData.time; font.pixelSize: 11; color: AppTheme.onSurfaceVariant }
                            Item { Layout.fillWidth: true }
                            Rectangle {
                                visible: trail.items.length > 1
                                implicitWidth: position.implicitWidth + 10
                                implicitHeight: 18
                                radius: 9
                                color: AppTheme.dark ? Qt.rgba(1, 1, 1, 0.08) : Qt.rgba(0, 0, 0, 0.05)
                                Text { id: position; anchors.centerIn: parent; text: (activity.index + 1) + "/" + trail.items.length; font.pixelSize: 10; color: AppTheme.onSurfaceVariant }
                            }
                            AbstractButton {
                                objectName: "trailViewAll"
                                onClicked: trail.viewAll()
                                background: Item {}
                                contentItem: Row {
                                    spacing: 0
                                    Text { text: trail.items.length > 1 ? "全部" : "动态"; font.pixelSize: 12; color: banner.accent }
                                    AppIcon { name: "chevron_right"; size: 14; color: banner.accent }
                                }
                            }
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            spacing: 8
                            Rectangle {
                                visible: activity.modelData.type === "spark_highlight"
                                Layout.fillHeight: true
                                Layout.preferredWidth: 2.5
                                color: banner.accent
                            }
                            AppIcon {
                                visible: activity.modelData.type !== "spark_highlight"
                                Layout.alignment: Qt.AlignTop
                                name: activity.modelData.type === "spark_note" ? "chat_outlined"
                                    : activity.modelData.type === "quote_shared" ? "share"
                                    : activity.modelData.type === "book_completed" ? "check_circle" : "book_outlined"
                                size: 18
                                color: banner.accent
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 3
                                Text {
                                    Layout.fillWidth: true
                                    text: activity.modelData.headline
                                    wrapMode: Text.Wrap
                                    maximumLineCount: activity.modelData.type.indexOf("spark") === 0 ? 2 : 1
                                    elide: Text.ElideRight
                                    font.family: activity.modelData.type === "spark_highlight" ? "Noto Serif CJK SC" : Qt.application.font.family
                                    font.pixelSize: 14
                                    font.weight: activity.modelData.type === "spark_highlight" ? Font.Normal : Font.DemiBold
                                    color: AppTheme.onSurface
                                }
                                Text {
                                    Layout.fillWidth: true
                                    visible: activity.modelData.subline !== ""
                                    text: activity.modelData.type === "quote_shared" ? "“" + activity.modelData.subline + "”" : activity.modelData.subline
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    font.family: activity.modelData.type === "book_added" || activity.modelData.type === "book_completed"
                                                 ? Qt.application.font.family : "Noto Serif CJK SC"
                                    font.pixelSize: 12
                                    color: AppTheme.onSurfaceVariant
                                }
                            }
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            Text {
                                Layout.fillWidth: true
                                text: activity.modelData.footer
                                elide: Text.ElideRight
                                font.pixelSize: 11
                                color: AppTheme.onSurfaceVariant
                            }
                            Row {
                                visible: activity.modelData.hasAction
                                spacing: 3
                                AppIcon { name: activity.modelData.type === "book_completed" ? "book_filled" : "book_outlined"; size: 14; color: banner.accent }
                                Text { text: activity.modelData.actionLabel; font.pixelSize: 12; color: banner.accent }
                            }
                        }
                    }
                }
            }
        }
    }
}
