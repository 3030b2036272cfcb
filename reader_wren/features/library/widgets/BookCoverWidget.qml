import QtQuick
import Qt5Compat.GraphicalEffects
import Wrenly.Ui

// The cover of one book wherever a book is drawn as a picture: its stored
// cover image, or a generated cover (the title on a colour of the palette),
// with a spine shade, "未下载" when the book file is not on this machine and
// "PDF" for PDF books. Width to height 1 : 1.414; set the height (or width).
// Covers narrower than 48 px show no generated title.
Item {
    id: cover
    // The book's stored form (bookToVariant): id, title, author, filePath, format, coverPath.
    property var book: ({})
    readonly property var look: BookCovers.describe(cover.book || {})
    // Where the "未下载" tag ends (0 without it): overlays of the top right corner start below it.
    readonly property real missingTagBottom: missingTag.visible ? missingTag.y + missingTag.height : 0
    readonly property bool compact: cover.height < 80
    // Too narrow for two characters a line: the title would sit under the
    // tags unread (the action sheet's header names the book beside it).
    readonly property bool tiny: cover.width < 48
    readonly property bool showsImage: cover.look.hasCover && picture.status !== Image.Error
    // The width its host lays over the bottom right corner (the shelf's
    // progress chip): the "PDF" tag and the author keep clear of it.
    property real cornerReserve: 0
    readonly property real pdfTagRight: (cover.tiny ? 2 : 6) + (cover.cornerReserve > 0 ? cover.cornerReserve + 4 : 0)

    implicitHeight: 160
    implicitWidth: Math.round(implicitHeight * 0.7072135785007072)

    RectangularGlow {
        anchors.fill: face
        anchors.topMargin: 4
        anchors.bottomMargin: -4
        glowRadius: 4
        cornerRadius: 8 + glowRadius
        color: Qt.rgba(0, 0, 0, 0.16)
    }

    Item {
        id: face
        anchors.fill: parent
        layer.enabled: true
        layer.effect: OpacityMask {
            maskSource: Rectangle { width: face.width; height: face.height; radius: 8 }
        }

        Rectangle {
            id: generated
            objectName: "generatedCover"
            anchors.fill: parent
            color: cover.look.color
            visible: !cover.showsImage || picture.status !== Image.Ready

            Text {
                // Below the "未下载" tag when it shows, so the two never overlap.
                anchors {
                    left: parent.left; right: parent.right; top: parent.top
                    leftMargin: cover.compact ? 5 : 10; rightMargin: cover.compact ? 5 : 10
                    topMargin: cover.look.fileMissing ? missingTag.y + missingTag.height + 4 : (cover.compact ? 6 : 14)
                }
                visible: !cover.showsImage && !cover.tiny
                text: cover.book ? (cover.book.title || "") : ""
                color: "white"
                font.pixelSize: cover.compact ? 10 : 13
                font.bold: true
                lineHeight: 1.2
                wrapMode: Text.Wrap
                maximumLineCount: cover.compact ? 3 : 4
                elide: Text.ElideRight
            }
            Text {
                objectName: "coverAuthor"
                // Clear of the "PDF" tag at the bottom right.
                anchors {
                    left: parent.left; right: parent.right; bottom: parent.bottom
                    leftMargin: 10; bottomMargin: 14
                    rightMargin: cover.look.isPdf ? cover.pdfTagRight + pdfTag.width + 4 : Math.max(10, cover.cornerReserve + 4)
                }
                visible: !cover.showsImage && !cover.compact && text !== ""
                text: cover.book ? (cover.book.author || "") : ""
                color: Qt.rgba(1, 1, 1, 0.8)
                font.pixelSize: 10
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }

        Image {
            id: picture
            anchors.fill: parent
            visible: cover.showsImage
            source: cover.look.hasCover ? cover.look.coverUrl : ""
            fillMode: Image.PreserveAspectCrop
            sourceSize.height: Math.ceil(cover.height * 2)
            asynchronous: true
            cache: false
        }

        // The spine: a shade along the left edge.
        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0.0; color: Qt.rgba(0, 0, 0, 0.35) }
                GradientStop { position: 0.04; color: Qt.rgba(1, 1, 1, 0.08) }
                GradientStop { position: 0.09; color: "transparent" }
                GradientStop { position: 1.0; color: "transparent" }
            }
        }

        Rectangle {
            id: missingTag
            objectName: "missingTag"
            visible: cover.look.fileMissing
            // Tighter on a tiny cover, so the tag fits whole.
            anchors {
                top: parent.top; right: parent.right
                topMargin: cover.tiny ? 2 : 6; rightMargin: cover.tiny ? 2 : 6
            }
            radius: 4
            color: Qt.rgba(0, 0, 0, 0.55)
            width: missingText.implicitWidth + (cover.tiny ? 4 : 8)
            height: missingText.implicitHeight + 2
            Text {
                id: missingText
                anchors.centerIn: parent
                text: "未下载"
                color: "white"
                font.pixelSize: 9
            }
        }
        Rectangle {
            id: pdfTag
            objectName: "pdfTag"
            visible: cover.look.isPdf
            anchors {
                bottom: parent.bottom; right: parent.right
                bottomMargin: cover.tiny ? 2 : 6; rightMargin: cover.pdfTagRight
            }
            radius: 3
            color: Qt.rgba(0, 0, 0, 0.52)
            width: pdfText.implicitWidth + 8
            height: pdfText.implicitHeight + 2
            Text {
                id: pdfText
                anchors.centerIn: parent
                text: "PDF"
                color: "white"
                font.pixelSize: 8
                font.weight: Font.DemiBold
            }
        }
    }
}
