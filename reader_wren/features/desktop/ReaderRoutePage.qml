import QtQuick
import QtQuick.Controls
import Wrenly.ReaderScreen
import Wrenly.PdfScreen

// A book's reader pushed over the page that asked for it (a notebook, book
// detail), in the reader of the book's format, starting at `initialCfi` when
// given. Closing the reader goes back to that page.
Item {
    id: page
    property var request
    required property string bookId
    property string initialCfi: ""
    property bool pdf: false

    function close() {
        if (StackView.view)
            StackView.view.pop()
    }

    Loader {
        anchors.fill: parent
        focus: true
        sourceComponent: page.pdf ? pdfReader : epubReader
    }
    Component {
        id: epubReader
        ReaderScreen {
            bookId: page.bookId
            initialCfi: page.initialCfi
            focus: true
            onClosed: page.close()
        }
    }
    Component {
        id: pdfReader
        PdfReaderScreen {
            bookId: page.bookId
            initialCfi: page.initialCfi
            focus: true
            onClosed: page.close()
        }
    }
}
