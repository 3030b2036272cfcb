#include "journey_app.h"
#include "journey_books.h"

#include "pdf_book_fixture.h"
#include "reader_page_harness.h"

#include "app_services.h"
#include "features/activities/user_activity_repository.h"
#include "features/library/book_repository.h"
#include "features/reader/pdf_locator.h"
#include "features/reader/pdf_screen/pdf_reader_view_model.h"
#include "features/reader/screen/reader_view_model.h"
#include "features/stats/reading_stats_repository.h"

#include <QDir>
#include <QElapsedTimer>
#include <QQuickItem>

using namespace wren;
using namespace wren::testing;

namespace {

// A card of the notebooks (objectName) whose data (the QML property `data`)
// has `value` at `key`.
std::function<bool(QQuickItem *)> cardWith(const QString &objectName, const char *data, const QString &key,
                                           const QVariant &value)
{
    return [=](QQuickItem *item) {
        return item->objectName().startsWith(objectName) && item->property(data).toMap().value(key) == value;
    };
}

// A click on a card's own left margin, away from its texts and buttons.
bool clickCard(JourneyApp &app, const std::function<bool(QQuickItem *)> &card)
{
    QQuickItem *item = nullptr;
    waitUntil([&] { return (item = app.shown(card)) != nullptr; }, 15000);
    return item && app.click(item, QPointF(6, item->height() / 2));
}

// The reader is on top (its back button takes a click) and shows the passage.
bool readerOnTopAt(JourneyApp &app, const QString &cfiRange)
{
    return app.waitForPage() && waitUntil([&] { return pageShows(app, cfiRange); }, 20000);
}

// Tapping a note's own text edits the note; the reader does not open with it.
void noteTextOpensTheEditorOnly(JourneyApp &app)
{
    const NotedBook noted = notedBook(app, QStringLiteral("想法之书"), QStringLiteral("灯下再读一遍"));
    JOURNEY(app, app.click(QStringLiteral("sidebarEntry_笔记")));
    QQuickItem *note = app.waitShownText(QStringLiteral("灯下再读一遍"));
    JOURNEY(app, note);
    JOURNEY(app, app.click(note));
    JOURNEY(app, app.waitShown(QStringLiteral("note_field")));
    QVERIFY2(!app.shown(QStringLiteral("ReaderScreen")), "the reader opened with the note editor");
    app.key(Qt::Key_Escape);
    JOURNEY(app, app.waitGone(QStringLiteral("note_field")));
    QVERIFY2(!app.shown(QStringLiteral("ReaderScreen")), "the reader opened with the note editor");
    QVERIFY(app.shown(QStringLiteral("notebookTimeline")));
}

// A highlight of the timeline opens its book at the passage; back returns to the notebook.
void timelineSparkToThePassage(JourneyApp &app)
{
    const NotedBook noted = notedBook(app, QStringLiteral("动态之书"));
    JOURNEY(app, app.click(QStringLiteral("sidebarEntry_笔记")));
    JOURNEY(app, clickCard(app, cardWith(QStringLiteral("sparkCard"), "spark", QStringLiteral("bookTitle"), noted.book.title)));
    QVERIFY(readerOnTopAt(app, noted.highlight.cfiRange));
    JOURNEY(app, app.click(QStringLiteral("readerBack")));
    JOURNEY(app, app.waitShown(QStringLiteral("notebookTimeline")));
}

// A book's notebook is a page over the workspace: 回到书中 opens the reader
// over it, at the passage, and back returns to the book's notebook.
void bookNotebookToThePassage(JourneyApp &app)
{
    const NotedBook noted = notedBook(app, QStringLiteral("笔记之书"));
    JOURNEY(app, app.click(QStringLiteral("sidebarEntry_笔记")));
    JOURNEY(app, app.click(QStringLiteral("notebookTab_1")));
    JOURNEY(app, clickCard(app, cardWith(QStringLiteral("notebookBook_"), "modelData", QStringLiteral("id"), noted.book.id)));
    JOURNEY(app, app.waitShown(QStringLiteral("notebookCards")));
    JOURNEY(app, clickCard(app, [](QQuickItem *item) { return item->objectName() == QLatin1String("highlightCard"); }));
    QVERIFY(readerOnTopAt(app, noted.highlight.cfiRange));
    JOURNEY(app, app.click(QStringLiteral("readerBack")));
    JOURNEY(app, app.waitShown(QStringLiteral("notebookCards")));
    JOURNEY(app, app.waitGone(QStringLiteral("ReaderScreen")));
}

// Today's reading trail on the shelf opens the highlighted passage.
void trailBannerToThePassage(JourneyApp &app)
{
    const NotedBook noted = notedBook(app, QStringLiteral("印记之书"));
    JOURNEY(app, app.click(cardWith(QStringLiteral("trailItem_"), "modelData", QStringLiteral("bookTitle"), noted.book.title)));
    QVERIFY(readerOnTopAt(app, noted.highlight.cfiRange));
    JOURNEY(app, app.click(QStringLiteral("readerBack")));
    JOURNEY(app, app.waitShown(QStringLiteral("LibraryScreen")));
}

// A book read a moment is a row of the statistics, which opens its notebook;
// from there 回到书中 opens the reader over both, at the passage.
void statisticsRowToTheBook(JourneyApp &app)
{
    const NotedBook noted = notedBook(app, QStringLiteral("统计之书"));
    JOURNEY(app, app.click(shelfCell(noted.book.id)));
    JOURNEY(app, app.waitForPage());
    // A reading session counts whole seconds.
    QElapsedTimer reading;
    reading.start();
    waitUntil([&] { return reading.elapsed() > 1500; }, 3000);
    JOURNEY(app, app.click(QStringLiteral("readerBack")));
    JOURNEY(app, app.waitGone(QStringLiteral("ReaderScreen")));
    ReadingStatsRepository &stats = *app.services().libraryContext().stats;
    QVERIFY(waitUntil([&] { return QCoro::waitFor(stats.summaryOfBook(noted.book.id)).has_value(); }, 10000));

    JOURNEY(app, app.click(QStringLiteral("sidebarEntry_阅读印记")));
    QQuickItem *row = app.scrollTo(QStringLiteral("statsContent"),
                                   cardWith(QStringLiteral("statsBook_"), "modelData", QStringLiteral("bookId"), noted.book.id));
    JOURNEY(app, row);
    JOURNEY(app, app.click(row));
    JOURNEY(app, clickCard(app, [](QQuickItem *item) { return item->objectName() == QLatin1String("highlightCard"); }));
    QVERIFY(readerOnTopAt(app, noted.highlight.cfiRange));
    JOURNEY(app, app.click(QStringLiteral("readerBack")));
    JOURNEY(app, app.waitShown(QStringLiteral("notebookCards")));
}

// A PDF book's notebook opens the PDF reader at the highlighted page.
void pdfNotebookToThePage(JourneyApp &app)
{
    const QString path = QDir::temp().filePath(QStringLiteral("wrenly-journey-notes.pdf"));
    QVERIFY(PdfBookFixture::write(path, 12));
    const Book book = app.importBook(path, QStringLiteral("版式之书"));
    const QDateTime now = QDateTime::currentDateTime();
    Highlight highlight;
    highlight.id = QStringLiteral("pdf-hl-%1").arg(now.toMSecsSinceEpoch());
    highlight.bookId = book.id;
    highlight.cfiRange = PdfLocator::encodeHighlight(9, {PdfRect{0.1, 0.1, 0.6, 0.14}});
    highlight.text = PdfBookFixture::openingSentence(9);
    highlight.percentage = 0.75;
    highlight.createdAt = now;
    highlight.notes = {HighlightNote{HighlightNote::newId(now.toMSecsSinceEpoch()), QStringLiteral("第九页的开头"), now, std::nullopt}};
    BookRepository repository(app.services().libraryContext());
    QCoro::waitFor(repository.addHighlight(book.id, highlight));
    app.reloadShelf();

    JOURNEY(app, app.click(QStringLiteral("sidebarEntry_笔记")));
    JOURNEY(app, app.click(QStringLiteral("notebookTab_1")));
    JOURNEY(app, clickCard(app, cardWith(QStringLiteral("notebookBook_"), "modelData", QStringLiteral("id"), book.id)));
    JOURNEY(app, clickCard(app, [](QQuickItem *item) { return item->objectName() == QLatin1String("highlightCard"); }));
    PdfReaderViewModel *vm = nullptr;
    QVERIFY(waitUntil([&] { return (vm = app.pdfReader()) && vm->pageCount() > 0; }, 30000));
    QVERIFY2(waitUntil([&] { return vm->currentPage() == 9; }, 10000), qPrintable(QString::number(vm->currentPage())));
    app.key(Qt::Key_Escape);
    JOURNEY(app, app.waitGone(QStringLiteral("PdfReaderScreen")));
    JOURNEY(app, app.waitShown(QStringLiteral("notebookCards")));
}

std::vector<Journey> notebookJourneys()
{
    return {
        {QStringLiteral("note text opens the editor only"), noteTextOpensTheEditorOnly},
        {QStringLiteral("timeline spark to the passage"), timelineSparkToThePassage},
        {QStringLiteral("book notebook to the passage"), bookNotebookToThePassage},
        {QStringLiteral("PDF notebook to the page"), pdfNotebookToThePage},
        {QStringLiteral("trail banner to the passage"), trailBannerToThePassage},
        {QStringLiteral("statistics row, notebook, passage"), statisticsRowToTheBook},
    };
}

} // namespace

WRENLY_JOURNEY_TEST(NotebookJourneyTest, notebookJourneys)
