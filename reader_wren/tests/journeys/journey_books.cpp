/*
 * Prepares the books and places that journeys start from. One EPUB is generated per process and
 * imported anew for each request, so a place found in one copy holds in the others. The far
 * passage is found once through the reader's own search and then kept; a noted book joins it to a
 * fresh copy and writes the highlight, note and activities through the repositories, without the
 * reader's screens. A book that cannot be generated or a passage that cannot be found ends the
 * whole run through qFatal.
 */
#include "journey_books.h"

#include "reader_page_harness.h"

#include "app_services.h"
#include "features/activities/user_activity_repository.h"
#include "features/library/book_repository.h"
#include "features/reader/reader_page_calls.h"
#include "features/reader/screen/reader_view_model.h"

#include <QDir>
#include <QQuickItem>

namespace wren::testing {

namespace {
const QString kWord = QStringLiteral("琉璃盏");
}

Book journeyBook(JourneyApp &app, const QString &title)
{
    // Generated once per run; each journey reads its own copy.
    static const QString generated = [] {
        // The process id keeps test programs running at the same time from sharing one file.
        const QString path = QDir::temp().filePath(QStringLiteral("wrenly-journey-%1.epub").arg(QCoreApplication::applicationPid()));
        if (!makeReaderBook(path, QStringLiteral("test"))) {
            qFatal("journeys: the book could not be generated");
        }
        return path;
    }();
    return app.importBook(generated, title);
}

std::function<bool(QQuickItem *)> shelfCell(const QString &bookId)
{
    // The id is captured by value because the matcher outlives this call.
    return [bookId](QQuickItem *item) {
        return item->objectName().startsWith(QLatin1String("shelfBook_"))
               && item->property("book").toMap().value(QStringLiteral("id")).toString() == bookId;
    };
}

// The first call opens a reader and ends by resetting the app, while later calls return the kept
// passage and leave the screen alone. Call it before opening anything a journey still needs.
Passage farPassage(JourneyApp &app)
{
    // Every copy is the same file: the place is looked up once, in a copy of its own.
    static std::optional<Passage> found;
    if (found) {
        return *found;
    }
    const Book book = journeyBook(app, QStringLiteral("检索用书"));
    QQuickItem *shell = app.shown(QStringLiteral("desktopExpanded"));
    QMetaObject::invokeMethod(shell, "openReader", Q_ARG(QVariant, QVariant(book.id)));
    if (!app.waitForPage()) {
        qFatal("journeys: the book to look the passage up in did not open: %s", qPrintable(app.why()));
    }
    ReaderViewModel *vm = app.reader();
    vm->searchModel()->search(kWord);
    waitUntil([&] { return !vm->searchModel()->searching(); }, 60000);
    for (const SearchMatchResult &hit : vm->searchModel()->results()) {
        if (hit.excerpt.contains(QStringLiteral("第一次提到"))) {
            // The title and percentage below describe the reader's current place, so the jump and
            // the wait come first; read earlier, they would belong to the page the book opened on.
            vm->jumpTo(hit.cfi);
            waitUntil([&] { return pageShows(app, hit.cfi); }, 20000);
            found = Passage{hit.cfi, vm->chapterTitle(), vm->percentage()};
        }
    }
    app.reset();
    if (!found) {
        qFatal("journeys: the passage was not found");
    }
    return *found;
}

NotedBook notedBook(JourneyApp &app, const QString &title, const QString &note)
{
    const Passage passage = farPassage(app);
    const Book book = journeyBook(app, title);
    const QDateTime now = QDateTime::currentDateTime();
    Highlight highlight;
    highlight.id = QStringLiteral("hl-%1").arg(now.toMSecsSinceEpoch());
    highlight.bookId = book.id;
    highlight.cfiRange = passage.cfiRange;
    highlight.text = kWord;
    highlight.chapterTitle = passage.chapterTitle;
    highlight.percentage = passage.percentage;
    highlight.createdAt = now;
    highlight.notes = {HighlightNote{HighlightNote::newId(now.toMSecsSinceEpoch()), note, now, std::nullopt}};
    BookRepository repository(app.services().libraryContext());
    QCoro::waitFor(repository.addHighlight(book.id, highlight));
    UserActivityRepository *activities = app.services().libraryContext().activities;
    QCoro::waitFor(activities->recordHighlight(book, highlight.chapterTitle, highlight.id, highlight.percentage, kWord));
    QCoro::waitFor(activities->recordNote(book, highlight.chapterTitle, highlight.id, note, kWord));
    // The highlight was added after the import, so the shelf reads again and the returned book is
    // fetched anew instead of reusing `book`.
    app.reloadShelf();
    return {app.stored(book.id), highlight};
}

// Only the start of a range counts, so one that runs on to the next page is shown on the page
// where it begins. Before the page has a location the answer is false, which lets callers poll.
bool pageShows(JourneyApp &app, const QString &cfiRange)
{
    // The page's own order of places: the range starts between the first and
    // the last place of the shown page.
    const QString answer = app.probe(QStringLiteral(R"JS((() => {
  const shown = window.wrenlyReader.rendition.currentLocation();
  if (!shown || !shown.start || !shown.end) return false;
  const start = new ePub.CFI(%1);
  if (start.range) start.collapse(true);
  const order = new ePub.CFI();
  return order.compare(shown.start.cfi, start) <= 0 && order.compare(start, shown.end.cfi) <= 0;
})())JS")
                                          .arg(ReaderPageCalls::jsValue(cfiRange.toStdString())));
    return answer == QLatin1String("true");
}

} // namespace wren::testing
