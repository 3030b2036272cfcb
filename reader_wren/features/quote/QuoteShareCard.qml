import QtQuick
import QtQuick.Layouts
import Wrenly.Ai

// A quote card, 340 px wide and as high as its content: header by layout,
// the passage, the thoughts, the source, the footer rule and the footer.
// It draws exactly what is saved as the image; its shadow belongs to whoever
// shows it.
Rectangle {
    id: card

    property string quote
    property string bookTitle
    property string author
    property string chapterTitle
    property date date
    property var thoughts: []
    property int layout: 0
    property int cardFont: 0
    property int bgColor: 0

    readonly property bool classic: card.layout === 0
    readonly property bool inkWhite: card.layout === 1
    readonly property bool pure: card.layout === 2

    function withAlpha(color, alpha) { return Qt.rgba(color.r, color.g, color.b, alpha) }
    // Pixel sizes with halves: font.pixelSize takes whole pixels only, points
    // (at the 96 dpi of Qt Quick's logical pixels) take any size.
    function points(pixels) { return pixels * 72 / 96 }
    // Line heights are multiples of the font size, not of the font's own
    // line spacing (which for CJK fonts is already about 1.45 of the size).

    QuoteCardPresenter {
        id: p
        quote: card.quote
        bookTitle: card.bookTitle
        author: card.author
        chapterTitle: card.chapterTitle
        date: card.date
        layout: card.layout
        font: card.cardFont
        bgColor: card.bgColor
    }

    width: 340
    implicitHeight: column.implicitHeight
    height: implicitHeight
    radius: 18
    color: p.background
    border.width: 1
    border.color: p.dividerColor
    antialiasing: true

    // One user-perceived character per line, centred.
    component VerticalText: Column {
        id: vertical
        property var characters: []
        property real size: 12
        property int weight: Font.Normal
        property color tint
        property string family
        property real lineFactor: 1
        Repeater {
            model: vertical.characters
            delegate: Text {
                required property string modelData
                anchors.horizontalCenter: parent.horizontalCenter
                text: modelData
                font.pointSize: card.points(vertical.size)
                font.weight: vertical.weight
                font.family: vertical.family !== "" ? vertical.family : Qt.application.font.family
                color: vertical.tint
                lineHeightMode: Text.FixedHeight
                lineHeight: vertical.size * vertical.lineFactor
            }
        }
    }

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 0

        // Header: classic.
        Text {
            visible: card.classic && p.hasChapter
            Layout.fillWidth: true
            Layout.leftMargin: 26
            Layout.topMargin: 24
            Layout.rightMargin: 26
            Layout.bottomMargin: 6
            text: p.shownChapter
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 12
            font.letterSpacing: 0.5
            color: card.withAlpha(p.subTextColor, 0.75)
        }
        Item {
            visible: card.classic && !p.hasChapter
            Layout.preferredHeight: 28
        }

        // Header: ink.
        RowLayout {
            visible: card.inkWhite
            Layout.fillWidth: true
            Layout.leftMargin: 26
            Layout.topMargin: 26
            Layout.rightMargin: 24
            Layout.bottomMargin: 12
            spacing: 0
            Row {
                objectName: "card_vertical_title"
                Layout.alignment: Qt.AlignTop
                spacing: 8
                VerticalText {
                    characters: p.verticalTitle
                    size: p.verticalTitleSize
                    weight: Font.ExtraBold
                    tint: p.textColor
                    family: p.serifFamily
                    lineFactor: 1.1
                }
                VerticalText {
                    visible: p.hasAuthor
                    characters: p.verticalAuthor
                    size: 11.5
                    tint: p.subTextColor
                    family: p.serifFamily
                    lineFactor: 1.15
                }
            }
            Item { Layout.fillWidth: true }
            Item {
                Layout.alignment: Qt.AlignTop
                implicitWidth: dateRow.implicitWidth + 14
                implicitHeight: dateRow.implicitHeight + 4
                Rectangle { width: 0.7; height: parent.height; color: card.withAlpha(p.dividerColor, 0.85) }
                Rectangle { x: parent.width - 0.7; width: 0.7; height: parent.height; color: card.withAlpha(p.dividerColor, 0.85) }
                Row {
                    id: dateRow
                    x: 7
                    y: 2
                    spacing: 6
                    VerticalText { characters: p.verticalExcerptWord; size: 10; tint: card.withAlpha(p.subTextColor, 0.75); lineFactor: 1.08 }
                    VerticalText { characters: p.verticalDate; size: 10; tint: card.withAlpha(p.subTextColor, 0.75); lineFactor: 1.08 }
                }
            }
        }

        // Header: pure.
        Text {
            visible: card.pure
            Layout.fillWidth: true
            Layout.leftMargin: 26
            Layout.topMargin: 24
            Layout.rightMargin: 26
            horizontalAlignment: Text.AlignHCenter
            text: "“"
            font.pixelSize: 38
            font.weight: Font.Bold
            font.family: p.serifFamily
            lineHeightMode: Text.FixedHeight
            lineHeight: 38 * 0.8
            color: card.withAlpha(p.accentColor, 0.5)
        }

        // The passage.
        Text {
            objectName: "card_quote"
            Layout.fillWidth: true
            Layout.leftMargin: card.pure ? 28 : 26
            Layout.rightMargin: card.pure ? 28 : 26
            Layout.topMargin: card.classic ? 14 : card.inkWhite ? 18 : 12
            Layout.bottomMargin: card.classic ? 20 : card.inkWhite ? 20 : 22
            text: p.shownQuote
            wrapMode: Text.Wrap
            horizontalAlignment: card.pure ? Text.AlignHCenter : Text.AlignLeft
            color: p.textColor
            font.family: p.fontFamily !== "" ? p.fontFamily : Qt.application.font.family
            font.pointSize: card.points(card.classic ? 17.5 : card.inkWhite ? 16.5 : 17)
            font.weight: card.pure ? Font.Medium : Font.DemiBold
            font.letterSpacing: card.pure ? 0.6 : 0.5
            lineHeightMode: Text.FixedHeight
            lineHeight: (card.classic ? 17.5 * 1.8 : card.inkWhite ? 16.5 * 1.85 : 17 * 1.85)
        }

        // The thoughts.
        RowLayout {
            objectName: "card_thoughts"
            visible: card.thoughts.length > 0
            Layout.fillWidth: true
            Layout.leftMargin: 26
            Layout.rightMargin: 26
            Layout.bottomMargin: 16
            spacing: 12
            Rectangle {
                Layout.fillHeight: true
                Layout.topMargin: 3
                Layout.bottomMargin: 3
                Layout.preferredWidth: 3
                radius: 1.5
                color: card.withAlpha(p.accentColor, 0.75)
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 8
                Repeater {
                    model: card.thoughts
                    delegate: Text {
                        required property string modelData
                        Layout.fillWidth: true
                        text: modelData
                        wrapMode: Text.Wrap
                        color: card.withAlpha(p.textColor, 0.92)
                        font.pixelSize: 15
                        font.letterSpacing: 0.3
                        lineHeightMode: Text.FixedHeight
                        lineHeight: 15 * 1.75
                    }
                }
            }
        }

        // The source.
        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 26
            Layout.rightMargin: 26
            spacing: 0
            Text {
                objectName: "card_source"
                visible: card.classic || (card.inkWhite && p.hasChapter) || card.pure
                Layout.fillWidth: true
                horizontalAlignment: card.pure ? Text.AlignHCenter : Text.AlignLeft
                text: card.classic ? "/ " + p.cleanTitle + (p.hasChapter ? " · " + p.shownChapter : "")
                                   : card.inkWhite ? "/ " + p.shownChapter : "——《" + p.cleanTitle + "》"
                elide: Text.ElideRight
                maximumLineCount: 1
                color: card.classic ? card.withAlpha(p.subTextColor, 0.9)
                                    : card.inkWhite ? card.withAlpha(p.subTextColor, 0.85) : card.withAlpha(p.textColor, 0.88)
                font.pointSize: card.points(card.inkWhite ? 12.5 : 13)
                font.weight: card.pure ? Font.DemiBold : Font.Normal
                font.letterSpacing: card.classic ? 0.3 : 0
            }
            Text {
                visible: p.hasAuthor && !card.inkWhite
                Layout.fillWidth: true
                Layout.topMargin: card.pure ? 3 : 4
                horizontalAlignment: card.pure ? Text.AlignHCenter : Text.AlignLeft
                text: card.pure ? p.shownAuthor : "  " + p.shownAuthor
                elide: Text.ElideRight
                maximumLineCount: 1
                color: p.subTextColor
                font.pointSize: card.points(card.pure ? 11.5 : 12)
            }
        }

        Item { Layout.preferredHeight: 24 }

        Rectangle {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.preferredHeight: 0.6
            color: p.dividerColor
        }

        // The footer.
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.topMargin: 13
            Layout.rightMargin: 24
            Layout.bottomMargin: 15
            spacing: 0
            Rectangle {
                implicitWidth: 20
                implicitHeight: 20
                radius: 4.5
                color: card.withAlpha(p.accentColor, p.isDark ? 0.2 : 0.08)
                border.width: 0.8
                border.color: card.withAlpha(p.accentColor, p.isDark ? 0.45 : 0.32)
                Text {
                    anchors.centerIn: parent
                    text: "W"
                    font.pointSize: card.points(11.5)
                    font.weight: Font.ExtraBold
                    font.family: p.serifFamily
                    lineHeight: 1.0
                    color: p.accentColor
                }
            }
            Text {
                Layout.leftMargin: 8
                text: "Wrenly"
                font.pixelSize: 13
                font.weight: Font.Bold
                font.letterSpacing: 0.8
                color: p.textColor
            }
            Item { Layout.fillWidth: true }
            Text {
                objectName: "card_footer_date"
                text: p.footerDate
                font.pointSize: card.points(10.5)
                font.letterSpacing: 0.3
                color: card.withAlpha(p.subTextColor, 0.7)
            }
        }
    }
}
