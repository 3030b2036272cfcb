import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvik.Ui
import Wrenly.Ui
import Wrenly.Library
import Wrenly.Notebook

// "阅读印记": the figures of the reading sessions, read once when the page is
// made, and the daily goal, which follows the setting.
Page {
    id: page
    property var request
    readonly property bool pushed: request !== undefined && request !== null
    readonly property ReadingStatsViewModel viewModel: stats
    readonly property color cardColor: AppTheme.dark ? "#1C1C1E" : "white"

    function close() {
        if (StackView.view)
            StackView.view.pop()
    }

    background: Rectangle { color: AppTheme.dark ? "black" : "#F7F7F8" }
    Keys.onEscapePressed: if (page.pushed) page.close()

    ReadingStatsViewModel {
        id: stats
        services: ScreenServices
        library: LibraryServices
    }
    Component.onCompleted: stats.start()

    header: Rectangle {
        implicitHeight: 56
        color: AppTheme.dark ? "black" : "#F7F7F8"
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: page.pushed ? 4 : 20
            spacing: 4
            ToolButton {
                visible: page.pushed
                Layout.preferredWidth: 44
                Layout.preferredHeight: 44
                Accessible.name: "返回"
                contentItem: Item { AppIcon { anchors.centerIn: parent; name: "chevron_left"; size: 24; color: AppTheme.onSurface } }
                onClicked: page.close()
            }
            Text {
                Layout.fillWidth: true
                text: "阅读印记"
                font.pixelSize: 20
                font.weight: Font.Bold
                color: AppTheme.onSurface
            }
        }
    }

    component StatsCard: Rectangle {
        id: card
        default property alias content: inner.data
        property alias spacing: inner.spacing
        property bool tappable: false
        signal tapped()
        TapHandler { enabled: card.tappable; onTapped: card.tapped() }
        Layout.fillWidth: true
        implicitHeight: inner.implicitHeight + 32
        radius: 14
        color: page.cardColor
        border.width: 1
        border.color: AppTheme.outlineVariant
        ColumnLayout {
            id: inner
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 16 }
            spacing: 10
        }
    }

    BusyIndicator {
        anchors.centerIn: parent
        visible: stats.status === ReadingStatsViewModel.Loading
        running: visible
    }
    ColumnLayout {
        objectName: "statsEmpty"
        anchors.centerIn: parent
        visible: stats.status === ReadingStatsViewModel.Empty
        spacing: 10
        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            width: 22; height: 22; radius: 11
            color: "transparent"
            border.width: 2
            border.color: AppTheme.primary
        }
        Text { Layout.alignment: Qt.AlignHCenter; text: "翻开一本书，落下第一枚印记"; font.pixelSize: 16; color: AppTheme.onSurface }
        Text { Layout.alignment: Qt.AlignHCenter; text: "时长与足迹会自动记在这页"; font.pixelSize: 13; color: AppTheme.onSurfaceVariant }
    }

    Flickable {
        id: scroller
        objectName: "statsContent"
        anchors.fill: parent
        visible: stats.status === ReadingStatsViewModel.Ready
        contentHeight: column.implicitHeight + 40
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: Math.min(scroller.width - 40, 760)
            x: (scroller.width - width) / 2
            y: 12
            spacing: 16

            StatsCard {
                objectName: "heroCard"
                Text { text: "累计阅读"; font.pixelSize: 13; color: AppTheme.onSurfaceVariant }
                Row {
                    spacing: 6
                    Text { text: stats.totalValue; font.pixelSize: 36; font.weight: Font.Bold; color: AppTheme.onSurface }
                    Text { anchors.baseline: parent.children[0].baseline; text: stats.totalUnit; font.pixelSize: 15; color: AppTheme.onSurfaceVariant }
                }
                Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: AppTheme.outlineVariant }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    Repeater {
                        model: stats.metrics
                        delegate: AbstractButton {
                            id: metricItem
                            required property var modelData
                            required property int index
                            objectName: "metric_" + index
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            implicitHeight: 58
                            enabled: modelData.tab >= 0
                            onClicked: stats.openNotebook(modelData.tab)
                            background: Rectangle {
                                width: 1
                                height: parent.height - 16
                                anchors.verticalCenter: parent.verticalCenter
                                visible: metricItem.index > 0
                                color: AppTheme.outlineVariant
                            }
                            contentItem: Column {
                                spacing: 3
                                Row {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    spacing: 2
                                    Text {
                                        id: metricValue
                                        text: metricItem.modelData.value
                                        font.pixelSize: 20
                                        font.weight: Font.Bold
                                        color: metricItem.modelData.primary ? AppTheme.primary : AppTheme.onSurface
                                    }
                                    Text { anchors.baseline: metricValue.baseline; text: metricItem.modelData.unit; font.pixelSize: 12; color: AppTheme.onSurfaceVariant }
                                }
                                Row {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    spacing: 1
                                    Text { text: metricItem.modelData.label; font.pixelSize: 12; color: AppTheme.onSurfaceVariant }
                                    AppIcon { visible: metricItem.modelData.tab >= 0; name: "chevron_right"; size: 14; color: AppTheme.onSurfaceVariant }
                                }
                            }
                        }
                    }
                }
            }

            StatsCard {
                objectName: "goalCard"
                tappable: true
                onTapped: stats.openGoalSheet()
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 4
                        Text { text: "每日目标"; font.pixelSize: 15; font.weight: Font.DemiBold; color: AppTheme.onSurface }
                        Text { Layout.fillWidth: true; text: stats.goalLine; wrapMode: Text.Wrap; font.pixelSize: 13; color: AppTheme.onSurfaceVariant }
                    }
                    Text { objectName: "goalTrailing"; text: stats.goalTrailing; font.pixelSize: 13; color: AppTheme.onSurfaceVariant }
                    AppIcon { name: "chevron_right"; size: 18; color: AppTheme.onSurfaceVariant }
                }
            }

            StatsCard {
                objectName: "heatCard"
                Text { text: "近半年足迹"; font.pixelSize: 15; font.weight: Font.DemiBold; color: AppTheme.onSurface }
                ReadingHeatmap {
                    Layout.fillWidth: true
                    Layout.preferredHeight: implicitHeight
                    columns: stats.heatColumns
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 5
                    Text { text: "少"; font.pixelSize: 11; color: AppTheme.onSurfaceVariant }
                    Repeater {
                        model: [0.2, 0.45, 0.7, 0.95]
                        delegate: Rectangle {
                            required property real modelData
                            required property int index
                            width: 4 + index
                            height: width
                            radius: width / 2
                            color: Qt.rgba(AppTheme.onSurface.r, AppTheme.onSurface.g, AppTheme.onSurface.b, modelData)
                        }
                    }
                    Text { text: "多"; font.pixelSize: 11; color: AppTheme.onSurfaceVariant }
                    Item { Layout.fillWidth: true }
                    Text { visible: stats.longestDay !== ""; text: stats.longestDay; font.pixelSize: 11; color: AppTheme.onSurfaceVariant }
                }
            }

            Text {
                objectName: "weekComparison"
                Layout.fillWidth: true
                Layout.leftMargin: 4
                textFormat: Text.StyledText
                text: "近 7 日 <b>" + stats.recentWeek + "</b>" + stats.weekChange
                font.pixelSize: 14
                color: AppTheme.onSurfaceVariant
            }

            StatsCard {
                objectName: "booksCard"
                spacing: 4
                Text { text: "按书时长"; font.pixelSize: 15; font.weight: Font.DemiBold; color: AppTheme.onSurface; bottomPadding: 4 }
                Repeater {
                    model: stats.bookRows
                    delegate: AbstractButton {
                        id: bookRow
                        required property var modelData
                        required property int index
                        objectName: "statsBook_" + index
                        Layout.fillWidth: true
                        implicitHeight: 68
                        enabled: modelData.inLibrary
                        onClicked: stats.openBook(modelData.bookId)
                        background: Item {}
                        contentItem: RowLayout {
                            spacing: 12
                            Item {
                                Layout.preferredWidth: 37
                                Layout.preferredHeight: 52
                                BookCoverWidget {
                                    visible: bookRow.modelData.inLibrary
                                    anchors.fill: parent
                                    book: bookRow.modelData.book || ({})
                                }
                                Rectangle {
                                    visible: !bookRow.modelData.inLibrary
                                    anchors.fill: parent
                                    radius: 4
                                    color: "transparent"
                                    border.width: 1
                                    border.color: AppTheme.outlineVariant
                                    Text {
                                        anchors.centerIn: parent
                                        text: bookRow.modelData.initial
                                        font.pixelSize: 16
                                        color: AppTheme.onSurfaceVariant
                                    }
                                }
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 3
                                RowLayout {
                                    Layout.fillWidth: true
                                    spacing: 6
                                    Rectangle { visible: bookRow.index === 0; width: 6; height: 6; radius: 3; color: AppTheme.primary }
                                    Text {
                                        Layout.fillWidth: true
                                        Layout.maximumWidth: implicitWidth
                                        text: bookRow.modelData.title
                                        elide: Text.ElideRight
                                        font.pixelSize: 14
                                        font.weight: Font.DemiBold
                                        color: AppTheme.onSurface
                                    }
                                    Text { visible: !bookRow.modelData.inLibrary; text: "已移除"; font.pixelSize: 11; color: AppTheme.onSurfaceVariant }
                                    Item { Layout.fillWidth: true }
                                }
                                Text { Layout.fillWidth: true; text: bookRow.modelData.detail; elide: Text.ElideRight; font.pixelSize: 12; color: AppTheme.onSurfaceVariant }
                            }
                            Text { text: bookRow.modelData.duration; font.pixelSize: 13; color: AppTheme.onSurface }
                            AppIcon {
                                name: "chevron_right"
                                size: 18
                                color: AppTheme.onSurfaceVariant
                                opacity: bookRow.modelData.inLibrary ? 1 : 0
                            }
                        }
                    }
                }
            }

            Text {
                objectName: "statsFooter"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: stats.footer
                font.pixelSize: 11
                color: AppTheme.onSurfaceVariant
            }
        }
    }
}
