/*
 * Builds a synthetic library on disk and opens it through the app's own storage classes, so the
 * benchmarks measure real reads and writes. Filling collects books and highlights in memory,
 * inserts the highlights and notes straight into the database, saves the book list through a
 * repository and waits until the queued writes are done. A later load, often in another process,
 * opens the same root and finds the data there. The load reports its times in a line that the
 * calling benchmark reads back by its labels.
 */
#include "data_bench_library.h"

#include "core/platform/app_storage_paths.h"
#include "features/library/highlight_rows.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace wren::bench {

namespace {

// All values follow from the two numbers, so each run gets the same data. Book 2, index 5 lands in
// chapter 5 / 4 + 1 = 2, at 0.25, created at 1700000002005. The book id is left for fill to set.
Highlight makeHighlight(int book, int index)
{
    Highlight h;
    h.id = QStringLiteral("hl-%1-%2").arg(book).arg(index);
    h.cfiRange = QStringLiteral("epubcfi(/6/%1!/4/2/%2,/1:0,/1:40)").arg(book).arg(index);
    h.text = QStringLiteral("这是第 %1 本书里的第 %2 条划线，长度和真实的一句话差不多。").arg(book).arg(index);
    h.chapterTitle = QStringLiteral("第 %1 章").arg(index / 4 + 1);
    h.percentage = index / 20.0;
    h.type = HighlightType::straight;
    h.color = HighlightColor::green;
    h.createdAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + qint64(book) * 1000 + index);
    h.notes = {HighlightNote{QStringLiteral("note-%1-%2").arg(book).arg(index), QStringLiteral("一条想法，写下当时的感受。"),
                             h.createdAt, std::nullopt}};
    return h;
}

// A cover of the size an EPUB carries, each with its own colour and bands.
QString drawCover(const QString &dataDirectory, const QString &bookId, int index)
{
    QImage image(600, 848, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((index * 37) % 360, 120, 200));
    QPainter painter(&image);
    for (int band = 0; band < 12; ++band) {
        // The offset of 0 to 39 pixels keeps every band inside the picture: the last starts at 809
        // at most and ends at 833 of 848.
        painter.fillRect(0, band * 70 + index % 40, 600, 24, QColor::fromHsv((index * 37 + band * 29) % 360, 160, 150));
    }
    painter.end();
    // The covers folder must exist already, as saving does not create it; fill makes it first.
    const QString path = QDir(dataDirectory).filePath(QStringLiteral("covers/") + bookId + QStringLiteral(".jpg"));
    image.save(path, "JPEG", 85);
    return path;
}

} // namespace

BenchLibrary::BenchLibrary(const QString &root)
    : m_folders(morvik::DataFolders::underRoot(root))
    , m_dataDirectory(AppStoragePaths::resolveDataDirectory(m_folders))
{
    // The order matters: the book storage is built on the preferences and the highlight repository
    // on the database, so each base is opened before its user.
    m_preferences = std::make_unique<morvik::Preferences>(QDir(m_folders.appSupport()).filePath(QStringLiteral("preferences.json")));
    m_storage = std::make_unique<BooksStorage>(*m_preferences);
    m_database = AppDatabase::inDataFolder(m_folders);
    m_highlights = std::make_unique<HighlightRepository>(*m_database);
    m_fonts = std::make_unique<PdfCjkFontManager>(m_folders);
}

BenchLibrary::~BenchLibrary() = default;

QString BenchLibrary::databaseFile(const QString &root)
{
    return QDir(AppStoragePaths::resolveDataDirectory(morvik::DataFolders::underRoot(root))).filePath(QStringLiteral("reader.sqlite"));
}

QString BenchLibrary::bookListFile(const QString &root)
{
    return QDir(morvik::DataFolders::underRoot(root).appSupport()).filePath(BooksStorage::kFileName);
}

// Each call builds a new repository over this library's own storage, database and fonts, so the
// library has to outlive it.
BookRepository BenchLibrary::repository()
{
    return BookRepository(LibraryContext{*m_storage, *m_highlights, m_pdfEngine, *m_fonts, morvik::Clock::system(),
                                         m_dataDirectory, m_folders});
}

// Waits for the database, then the book list, then the preferences the storage is built on, each
// with a limit of 60000.
void BenchLibrary::drain()
{
    m_database->waitForIdle(60000);
    m_storage->flushBlocking(60000);
    m_preferences->flushBlocking(60000);
}

QStringList BenchLibrary::fill(int books, int highlightsPerBook, bool drawnCovers)
{
    // Every book has its cover, so no cover repair runs behind the loads.
    QDir().mkpath(QDir(m_dataDirectory).filePath(QStringLiteral("covers")));
    const QString cover = QDir(m_dataDirectory).filePath(QStringLiteral("covers/shared.jpg"));
    QFile file(cover);
    file.open(QIODevice::WriteOnly);
    file.write("\xFF\xD8\xFF\xE0");
    file.close();

    QList<Book> list;
    QStringList ids;
    std::vector<std::pair<QString, Highlight>> highlights;
    for (int b = 0; b < books; ++b) {
        Book book;
        // Counted up from a fixed base, so ids are unique within one fill but the same again in
        // the next.
        book.id = QString::number(1'700'000'000'000 + b);
        book.title = QStringLiteral("书名 %1").arg(b);
        book.author = QStringLiteral("作者 %1").arg(b % 50);
        book.filePath = QDir(m_dataDirectory).filePath(QStringLiteral("books/") + book.id + QStringLiteral(".epub"));
        book.addedAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + b);
        book.coverPath = cover;
        if (drawnCovers) {
            book.coverPath = drawCover(m_dataDirectory, book.id, b);
            QDir().mkpath(QFileInfo(book.filePath).path());
            // Opening for writing is enough to create the empty file; the temporary object closes
            // it at once.
            QFile(book.filePath).open(QIODevice::WriteOnly);
        }
        for (int i = 0; i < highlightsPerBook; ++i) {
            Highlight h = makeHighlight(b, i);
            h.bookId = book.id;
            // Creation times grow with the index, so prepending puts the newest highlight first.
            book.highlights.prepend(h);
            highlights.emplace_back(book.id, h);
        }
        ids.append(book.id);
        list.append(book);
    }
    // One transaction: the benchmark measures reading, not 20,000 separate commits.
    QCoro::waitFor(m_database->run([highlights](SqliteSession &session) {
        session.transaction([&] {
            for (const auto &[bookId, h] : highlights) {
                insertRow(session, Schema::highlights(), rowOf(bookId, h).toColumns());
                for (const HighlightNote &note : h.notes) {
                    insertRow(session, Schema::highlightNotes(), rowOf(h.id, note).toColumns());
                }
            }
        });
    }));
    BookRepository writer = repository();
    QCoro::waitFor(writer.saveBooks(list));
    // Without this wait, a process started right after fill could read a library not yet fully
    // written.
    drain();
    return ids;
}

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

int loadOnce(const QString &root, qint64 launchedNs, qint64 mainNs)
{
    BenchLibrary library(root);
    BookRepository repository = library.repository();
    const QList<Book> books = QCoro::waitFor(repository.loadBooks());
    qsizetype highlights = 0;
    for (const Book &book : books) {
        highlights += book.highlights.size();
    }
    const qint64 loadedNs = monotonicNs();
    std::printf("%lld books, %lld highlights\n", qint64(books.size()), qint64(highlights));
    // Without a launch time there is nothing to measure from. data_bench looks for "main after"
    // and "loaded in" and takes the number behind them, so both must stay as they are. The second
    // time runs from main and so includes opening the library.
    if (launchedNs > 0) {
        std::printf("main after %.2f ms, loaded in %.2f ms\n", double(mainNs - launchedNs) / 1e6, double(loadedNs - mainNs) / 1e6);
    }
    // _Exit does not flush stdio, so without this a report going into a pipe would be lost. It
    // also runs no destructors, and its code is 1 for an empty library.
    std::fflush(stdout);
    // The library is loaded: what a process does on its way out is not part of
    // it, and the app does not end here either.
    std::_Exit(books.isEmpty() ? 1 : 0);
}

} // namespace wren::bench
