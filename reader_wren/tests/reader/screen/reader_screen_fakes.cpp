/*
 * Lets a ReaderViewModel run without a web engine, a library or real time. The rig makes one book
 * and hands out dependencies whose calls land in the fake store, page and visit, which record them
 * for the test to read. The test plays the page by sending messages as JSON, and moves time with
 * advance(). A page exists only after the view model has asked for one, so openAndLoad() comes
 * before location() and selection(). The held store wraps another store and stops its coroutine
 * calls at a gate, to catch work that outlives its screen.
 */
#include "reader_screen_fakes.h"

#include <QCoreApplication>
#include <QFile>

#include <stdexcept>

namespace wren::testing {

// Called by the highlight and bookmark changes; progress, preferences and activity records succeed
// even with failWrites set. The flag is not reset here, so changes go on failing until the test
// clears it. Thrown inside a coroutine, the exception reaches the caller when it awaits the task.
void FakeReaderBookStore::check()
{
    if (failWrites) {
        throw std::runtime_error("磁盘已满");
    }
}

QCoro::Task<std::optional<Book>> FakeReaderBookStore::loadBook(QString bookId)
{
    // Hands out a copy, so later changes to the store do not show in a book loaded earlier. An id
    // other than the one book's gives nullopt.
    co_return bookId == book.id ? std::optional<Book>(book) : std::nullopt;
}

QCoro::Task<> FakeReaderBookStore::addHighlight(QString, Highlight highlight)
{
    // Comes before the list is touched, so a failed write leaves the book as it was.
    check();
    // An entry with the same id or the same range is replaced. Marking one range again under a new
    // id therefore leaves one highlight, and the newest stands first.
    book.highlights.removeIf([&](const Highlight &h) { return h.id == highlight.id || h.cfiRange == highlight.cfiRange; });
    book.highlights.prepend(highlight);
    co_return;
}

QCoro::Task<> FakeReaderBookStore::removeHighlight(QString, QString highlightId)
{
    check();
    book.highlights.removeIf([&](const Highlight &h) { return h.id == highlightId; });
    co_return;
}

QCoro::Task<> FakeReaderBookStore::addBookmark(QString, Bookmark bookmark)
{
    check();
    // Unlike highlights, bookmarks are not checked for duplicates: adding one twice keeps two
    // entries, and removing that id takes out both.
    book.bookmarks.prepend(bookmark);
    co_return;
}

QCoro::Task<> FakeReaderBookStore::removeBookmark(QString, QString bookmarkId)
{
    check();
    book.bookmarks.removeIf([&](const Bookmark &b) { return b.id == bookmarkId; });
    co_return;
}

QCoro::Task<> FakeReaderBookStore::updateProgress(QString, QString cfi, double percentage)
{
    // Keeps the whole series of saves for the test, while the book itself holds just the latest
    // position, which a later loadBook returns.
    progressSaves.append({cfi, percentage});
    book.lastCfi = cfi;
    book.lastPercentage = percentage;
    co_return;
}

QCoro::Task<> FakeReaderBookStore::setActiveReadingBookId(std::optional<QString> bookId)
{
    activeBookId = bookId;
    co_return;
}

QCoro::Task<> FakeReaderBookStore::setLastHighlightPreference(HighlightType type, HighlightColor color)
{
    lastStyle = {type, color};
    co_return;
}

QCoro::Task<> FakeReaderBookStore::recordHighlight(Book, QString, QString highlightId, double, QString)
{
    // Highlights and notes share one list, so a test can check their order too: "highlight:h1"
    // followed by "note:h1".
    activities.append(QStringLiteral("highlight:") + highlightId);
    co_return;
}

QCoro::Task<> FakeReaderBookStore::recordNote(Book, QString, QString highlightId, QString, QString)
{
    activities.append(QStringLiteral("note:") + highlightId);
    co_return;
}

QCoro::Task<> FakeReaderBookStore::recordBookCompleted(Book)
{
    ++completions;
    co_return;
}

QCoro::Task<std::optional<Book>> HeldReaderBookStore::loadBook(QString bookId)
{
    // The arguments are taken by value, so they live in the coroutine while it waits. m_inner is
    // reached through this object only after the gate opens, so the store must still be alive
    // then. The other held calls work the same way.
    co_await m_gate.pass();
    co_return co_await m_inner->loadBook(std::move(bookId));
}

QCoro::Task<> HeldReaderBookStore::addHighlight(QString bookId, Highlight highlight)
{
    co_await m_gate.pass();
    co_await m_inner->addHighlight(std::move(bookId), std::move(highlight));
}

QCoro::Task<> HeldReaderBookStore::removeHighlight(QString bookId, QString highlightId)
{
    co_await m_gate.pass();
    co_await m_inner->removeHighlight(std::move(bookId), std::move(highlightId));
}

QCoro::Task<> HeldReaderBookStore::addBookmark(QString bookId, Bookmark bookmark)
{
    co_await m_gate.pass();
    co_await m_inner->addBookmark(std::move(bookId), std::move(bookmark));
}

QCoro::Task<> HeldReaderBookStore::removeBookmark(QString bookId, QString bookmarkId)
{
    co_await m_gate.pass();
    co_await m_inner->removeBookmark(std::move(bookId), std::move(bookmarkId));
}

QCoro::Task<> HeldReaderBookStore::updateProgress(QString bookId, QString cfi, double percentage)
{
    co_await m_gate.pass();
    co_await m_inner->updateProgress(std::move(bookId), std::move(cfi), percentage);
}

QCoro::Task<> HeldReaderBookStore::setActiveReadingBookId(std::optional<QString> bookId)
{
    co_await m_gate.pass();
    co_await m_inner->setActiveReadingBookId(std::move(bookId));
}

std::pair<HighlightType, HighlightColor> HeldReaderBookStore::lastHighlightPreference() const
{
    // A plain function with nothing to await, so it answers at once even while the gate is held.
    return m_inner->lastHighlightPreference();
}

QCoro::Task<> HeldReaderBookStore::setLastHighlightPreference(HighlightType type, HighlightColor color)
{
    co_await m_gate.pass();
    co_await m_inner->setLastHighlightPreference(type, color);
}

QCoro::Task<> HeldReaderBookStore::recordHighlight(Book book, QString chapterTitle, QString highlightId, double percentage,
                                                   QString text)
{
    co_await m_gate.pass();
    co_await m_inner->recordHighlight(std::move(book), std::move(chapterTitle), std::move(highlightId), percentage,
                                      std::move(text));
}

QCoro::Task<> HeldReaderBookStore::recordNote(Book book, QString chapterTitle, QString highlightId, QString content,
                                              QString quote)
{
    co_await m_gate.pass();
    co_await m_inner->recordNote(std::move(book), std::move(chapterTitle), std::move(highlightId), std::move(content),
                                 std::move(quote));
}

QCoro::Task<> HeldReaderBookStore::recordBookCompleted(Book book)
{
    co_await m_gate.pass();
    co_await m_inner->recordBookCompleted(std::move(book));
}

QCoro::Task<> FakePageLink::run(QString script)
{
    // The script is only recorded and gets no reply; whatever the page would answer has to be
    // posted by the test.
    scripts.append(script);
    co_return;
}

QCoro::Task<> FakePageLink::setBackgroundColor(QColor)
{
    co_return;
}

QCoro::Task<> FakePageLink::dispose()
{
    disposed = true;
    // The link may be destroyed after this, so the fact is also written to a flag that lives
    // outside it.
    if (disposedFlag) {
        *disposedFlag = true;
    }
    co_return;
}

QStringList FakePageLink::calls(const QString &function) const
{
    QStringList found;
    for (const QString &script : scripts) {
        // Matches the start of the script up to the opening bracket. For "goTo", "window.goTo(1)"
        // counts and "window.goToEnd()" does not, nor does a script with anything in front of the
        // call.
        if (script.startsWith(QStringLiteral("window.") + function + QLatin1Char('('))) {
            found.append(script);
        }
    }
    return found;
}

QCoro::Task<int> FakeVisit::close()
{
    // Counted outside the visit, because the visit belongs to the view model and may be gone when
    // the test looks.
    if (closes) {
        ++*closes;
    }
    co_return 0;
}

namespace {
QCoro::Task<std::unique_ptr<ReaderPageLink>> handOver(std::unique_ptr<FakePageLink> link, morvik::Clock &clock,
                                                      std::chrono::milliseconds delay)
{
    // With no delay the coroutine never suspends and the page is there at once. Otherwise it
    // sleeps on the fake clock until advance() has moved far enough; the clock is held by
    // reference and must outlive that sleep.
    if (delay.count() > 0) {
        co_await clock.sleep(delay);
    }
    co_return link;
}
} // namespace

ReaderScreenRig::ReaderScreenRig()
{
    const QString path = dir.filePath(QStringLiteral("book.epub"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        // Filler bytes, not a real EPUB. The file lies in the rig's temporary directory and is
        // deleted with it.
        file.write(QByteArray(3000, 'x'));
    }
    Book book;
    book.id = QStringLiteral("1700000000000");
    book.title = QStringLiteral("深入理解分布式系统");
    book.author = QStringLiteral("林远");
    book.filePath = path;
    store = std::make_shared<FakeReaderBookStore>(book);
}

// The result holds pointers to the rig's members and lambdas that capture the rig, so the rig must
// outlive the view model and stay at its address. vm is its last member and is therefore destroyed
// first.
ReaderScreenDeps ReaderScreenRig::deps()
{
    ReaderScreenDeps deps;
    deps.store = store;
    deps.clock = &clock;
    deps.ui = &ui;
    deps.cacheDir = dir.filePath(QStringLiteral("cache"));
    deps.preparePage = [this]() {
        auto link = std::make_unique<FakePageLink>();
        link->disposedFlag = &pageDisposed;
        // The raw pointer is taken before ownership moves on. It is set as soon as a page is asked
        // for, even while the hand-over still sleeps, and is valid only as long as the new owner
        // keeps the link.
        page = link.get();
        return handOver(std::move(link), clock, prepareDelay);
    };
    deps.makeSession = [this](const Book &, std::optional<QString>) {
        auto session = std::make_unique<FakeVisit>();
        session->closes = &sessionCloses;
        visit = session.get();
        return session;
    };
    deps.copyText = [this](QString text) { copied.append(text); };
    return deps;
}

void ReaderScreenRig::openAndLoad()
{
    vm = std::make_unique<ReaderViewModel>();
    vm->open(deps(), store->book.id);
    // Stays null if opening ended before a page was asked for, such as for an unreadable book;
    // there is then nothing to report as ready.
    if (page) {
        page->load();
    }
}

void ReaderScreenRig::advance(std::chrono::milliseconds by)
{
    clock.advance(by);
    // A resumed coroutine may post further events, so one pass is not enough for a chain of steps.
    // Five passes let several follow one another within a single advance.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

void ReaderScreenRig::location(const QString &cfi, double percentage, const QString &chapterTitle)
{
    // The texts go into the JSON unescaped, so they must not contain quotes or backslashes.
    page->post(QStringLiteral("{\"type\":\"location\",\"cfi\":\"%1\",\"percentage\":%2,\"chapterTitle\":\"%3\"}")
                   .arg(cfi)
                   .arg(percentage)
                   .arg(chapterTitle)
                   .toUtf8());
}

void ReaderScreenRig::selection(const QString &text, const QString &cfiRange, double top)
{
    // Builds a selection one line high. With top at 300 the rectangle runs from 100 to 220 across
    // and from 300 to 324 down, and both end points lie on its lower edge at y 324. Session and
    // revision are the same in every message.
    page->post(QStringLiteral("{\"type\":\"selection\",\"sessionId\":\"s1\",\"revision\":1,\"text\":\"%1\",\"cfiRange\":\"%2\","
                              "\"rect\":{\"left\":100,\"top\":%3,\"width\":120,\"height\":24},"
                              "\"startPoint\":{\"x\":100,\"y\":%4,\"lineHeight\":24},\"endPoint\":{\"x\":220,\"y\":%4,\"lineHeight\":24}}")
                   .arg(text, cfiRange)
                   .arg(top)
                   .arg(top + 24)
                   .toUtf8());
}

} // namespace wren::testing
