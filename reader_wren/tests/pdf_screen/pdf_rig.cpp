/*
 * Supplies the fakes behind a PDF reader under test: a book, a set of dependencies that record or
 * answer calls, and pages of laid-out text. deps ties the view model's callbacks to the rig's
 * members, open hands them over with the book, and advance moves time. layOut and charPoint share
 * one page geometry, so a change to one needs the same change in the other.
 */
#include "pdf_rig.h"

#include <QCoreApplication>

#include <stdexcept>

namespace wren::testing {

QCoro::Task<int> RecordingVisit::close()
{
    m_log->append(QStringLiteral("close"));
    co_return 0;
}

PdfRig::PdfRig(std::optional<QString> lastCfi)
{
    Book book;
    book.id = QStringLiteral("b1");
    book.title = QStringLiteral("深入理解计算机系统");
    book.filePath = QStringLiteral("/books/csapp.pdf");
    book.format = BookFormat::pdf;
    book.lastCfi = lastCfi;
    store = std::make_shared<FakeReaderBookStore>(book);
}

// The callbacks capture `this` and read the members when called, so a test can change a setting or
// a fake later on. The rig must therefore stay in place while `vm` is in use.
PdfReaderDeps PdfRig::deps()
{
    PdfReaderDeps deps;
    deps.store = store;
    deps.clock = &clock;
    deps.ui = &ui;
    deps.fileExists = [this](const QString &) { return fileExists; };
    deps.makeSession = [this](const Book &, QString start, double) {
        log.append(QStringLiteral("session ") + start);
        return std::make_unique<RecordingVisit>(&log);
    };
    deps.openDocument = [this](QString) -> QCoro::Task<std::shared_ptr<PdfDocument>> {
        // Without a document, opening fails with an exception, which is how tests play a file that
        // cannot be opened.
        if (!document) {
            throw std::runtime_error("damaged");
        }
        // A copy: GCC 12 moves from a member named in co_return.
        std::shared_ptr<PdfDocument> shared = document;
        co_return shared;
    };
    deps.loadHighlights = [this](QString) -> QCoro::Task<QList<Highlight>> { co_return store->book.highlights; };
    deps.scrollReadingMode = [this] { return scrollSetting; };
    deps.setScrollReadingMode = [this](bool scroll) -> QCoro::Task<> {
        scrollSetting = scroll;
        co_return;
    };
    deps.cropPreference = [this](QString bookId) { return cropPrefs.value(bookId); };
    deps.setCropPreference = [this](QString bookId, bool crop) -> QCoro::Task<> {
        cropPrefs.insert(bookId, crop);
        co_return;
    };
    deps.detectCrop = [](std::shared_ptr<PdfDocument>, int) -> QCoro::Task<PdfRect> {
        co_return PdfRect{0.1, 0.05, 0.9, 0.95};
    };
    deps.saveOptions = [this](ReaderOptions options) -> QCoro::Task<> {
        savedSkins.append(options.skin.id);
        co_return;
    };
    deps.applyBrightness = [this](bool dark) { log.append(dark ? QStringLiteral("frame dark") : QStringLiteral("frame light")); };
    deps.copyText = [this](QString text) { clipboard = text; };
    deps.closeScreen = [this] {
        // Records the store as it is at this moment, which lets a test check what was done before
        // the screen closed.
        log.append(QStringLiteral("screen closed, saved %1, active %2")
                       .arg(store->progressSaves.isEmpty() ? QString() : store->progressSaves.last().first)
                       .arg(store->activeBookId.value_or(QStringLiteral("none"))));
    };
    return deps;
}

void PdfRig::open(std::optional<QString> initialCfi, int pages)
{
    // A document set by the test is kept, and `pages` is then ignored. With the default of -1 none
    // is made, so opening fails.
    if (pages >= 0 && !document) {
        document = std::make_shared<FakePdfDocument>(store->book.filePath, pages);
    }
    vm.open(deps(), store->book, initialCfi);
    // Dropped so that tests can compare the log after opening with just the session entries.
    log.removeAll(QStringLiteral("frame light"));
}

void PdfRig::advance(std::chrono::milliseconds by)
{
    clock.advance(by);
    // Runs what the new time has queued before the test goes on.
    QCoreApplication::processEvents();
}

void layOut(FakePdfDocument &document, int pageIndex, const QStringList &lines)
{
    QString text;
    std::vector<PdfCharBox> boxes;
    for (int row = 0; row < lines.size(); ++row) {
        for (int column = 0; column < lines[row].size(); ++column) {
            const double left = 50 + 10 * column;
            // PDF space counts upwards from the bottom, so 700 is 100 points below the top of an
            // 800-point page. Row 1, column 3 gives left 80, top 680, right 90 and bottom 668.
            const double top = 700 - 20 * row;
            boxes.push_back(PdfCharBox{left, top, left + 10, top - 12});
        }
        text += lines[row];
    }
    if (document.texts.size() <= std::size_t(pageIndex)) {
        document.texts.resize(std::size_t(pageIndex) + 1);
        document.boxes.resize(std::size_t(pageIndex) + 1);
    }
    document.texts[std::size_t(pageIndex)] = text;
    document.boxes[std::size_t(pageIndex)] = boxes;
}

QPointF charPoint(int row, int column)
{
    // Counts downwards from the top, unlike the boxes. Row 1, column 3 gives 85 / 600 and 126 /
    // 800, the middle of its box.
    return QPointF((55.0 + 10 * column) / 600, (100.0 + 20 * row + 6) / 800);
}

} // namespace wren::testing
