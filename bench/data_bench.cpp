// Times loading a large library against the sqlite3 command-line tool reading
// the same rows: 1,000 books in the book list and 20,000 highlights with notes.
//
//   data_bench [--books N] [--highlights-per-book N] [--runs N]

#include "core/database/app_database.h"
#include "features/library/books_storage.h"
#include "features/library/highlight_repository.h"
#include "features/library/highlight_rows.h"
#include "features/library/models/book.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace wren;
using morvik::OrderedJson;

namespace {

struct Options
{
    int books = 1000;
    int highlightsPerBook = 20;
    int runs = 5;
};

Options parseOptions(const QStringList &arguments)
{
    Options options;
    for (qsizetype i = 1; i + 1 < arguments.size(); i += 2) {
        const int value = arguments[i + 1].toInt();
        if (arguments[i] == QStringLiteral("--books")) {
            options.books = value;
        } else if (arguments[i] == QStringLiteral("--highlights-per-book")) {
            options.highlightsPerBook = value;
        } else if (arguments[i] == QStringLiteral("--runs")) {
            options.runs = value;
        }
    }
    return options;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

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

QCoro::Task<> fill(BooksStorage &storage, AppDatabase &database, const QString &dataDir, Options options)
{
    RawBookList list;
    std::vector<std::pair<QString, Highlight>> highlights;
    for (int b = 0; b < options.books; ++b) {
        Book book;
        book.id = QString::number(1'700'000'000'000 + b);
        book.title = QStringLiteral("书名 %1").arg(b);
        book.author = QStringLiteral("作者 %1").arg(b % 50);
        book.filePath = dataDir + QStringLiteral("/books/") + book.id + QStringLiteral(".epub");
        book.addedAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + b);
        for (int i = 0; i < options.highlightsPerBook; ++i) {
            Highlight h = makeHighlight(b, i);
            h.bookId = book.id;
            book.highlights.prepend(h);
            highlights.emplace_back(book.id, h);
        }
        list.push_back(book.toJson());
    }
    auto write = storage.run([&storage, list]() mutable -> morvik::StepTask<> { co_await storage.writeRaw(std::move(list)); });
    co_await std::move(write);
    // One transaction: the benchmark measures reading, not 20,000 separate commits.
    auto insert = database.run([highlights](SqliteSession &session) {
        session.transaction([&] {
            for (const auto &[bookId, h] : highlights) {
                insertRow(session, Schema::highlights(), rowOf(bookId, h).toColumns());
                for (const HighlightNote &note : h.notes) {
                    insertRow(session, Schema::highlightNotes(), rowOf(h.id, note).toColumns());
                }
            }
        });
    });
    co_await std::move(insert);
}

qsizetype decodeBookList(const BooksStorage &storage)
{
    qsizetype books = 0;
    for (const OrderedJson &entry : storage.readRaw()) {
        Book::fromJson(entry, 0);
        ++books;
    }
    return books;
}

template<typename Fn>
std::vector<double> timeRuns(int runs, Fn fn)
{
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        fn();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    return times;
}

void timeCli(const QString &file, const QString &sql)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(QStringLiteral("sqlite3"), {file, sql});
    process.waitForFinished(-1);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const Options options = parseOptions(app.arguments());
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty()) {
        std::fprintf(stderr, "the sqlite3 command-line tool is needed for the comparison\n");
        return 1;
    }
    QTemporaryDir root;
    const morvik::DataFolders folders = morvik::DataFolders::underRoot(root.path());
    morvik::Preferences preferences(root.filePath(QStringLiteral("prefs.json")));
    BooksStorage storage(preferences);
    auto database = AppDatabase::inDataFolder(folders);
    HighlightRepository repository(*database);
    const QString dataDir = folders.appSupport() + QStringLiteral("/WrenBook");
    const QString file = dataDir + QStringLiteral("/reader.sqlite");

    QCoro::waitFor(fill(storage, *database, dataDir, options));
    const QString oneBook = QString::number(1'700'000'000'000 + options.books / 2);

    const QString libraryRows = QStringLiteral(
        "SELECT * FROM highlights ORDER BY created_at_ms DESC; "
        "SELECT * FROM highlight_notes WHERE highlight_id IN (SELECT id FROM highlights) ORDER BY created_at_ms; "
        "SELECT * FROM highlight_ai_threads WHERE highlight_id IN (SELECT id FROM highlights) ORDER BY created_at_ms;");
    const QString bookRows = QStringLiteral(
        "SELECT * FROM highlights WHERE book_id = '%1' ORDER BY created_at_ms DESC; "
        "SELECT * FROM highlight_notes WHERE highlight_id IN (SELECT id FROM highlights WHERE book_id = '%1') ORDER BY created_at_ms; "
        "SELECT * FROM highlight_ai_threads WHERE highlight_id IN (SELECT id FROM highlights WHERE book_id = '%1') ORDER BY created_at_ms;")
                                 .arg(oneBook);

    // Each measurement repeats on its own, so one kind of load never pays for
    // the memory another one leaves behind.
    const std::vector<double> bookList = timeRuns(options.runs, [&] { decodeBookList(storage); });
    const std::vector<double> library = timeRuns(options.runs, [&] { QCoro::waitFor(repository.loadAllGroupedByBook()); });
    const std::vector<double> book = timeRuns(options.runs, [&] { QCoro::waitFor(repository.loadByBook(oneBook)); });
    const std::vector<double> cliLibrary = timeRuns(options.runs, [&] { timeCli(file, libraryRows); });
    const std::vector<double> cliBook = timeRuns(options.runs, [&] { timeCli(file, bookRows); });

    std::printf("%d books, %d highlights with one note each; median of %d runs\n", options.books,
                options.books * options.highlightsPerBook, options.runs);
    std::printf("%-34s %10s %12s %8s\n", "", "app (ms)", "sqlite3 (ms)", "ratio");
    std::printf("%-34s %10.1f %12s %8s\n", "book list JSON, decoded", median(bookList), "-", "-");
    std::printf("%-34s %10.1f %12.1f %8.2f\n", "all highlights with notes", median(library), median(cliLibrary),
                median(library) / median(cliLibrary));
    std::printf("%-34s %10.1f %12.1f %8.2f\n", "one book's highlights", median(book), median(cliBook),
                median(book) / median(cliBook));
    std::printf("(the sqlite3 times include starting the tool; the library load is the two first rows together)\n");
    return 0;
}
