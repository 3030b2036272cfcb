// What the notebook and the statistics page cost in a large library: 1,000
// books, 20,000 highlights with a note each and 50,000 reading sessions over
// the last 400 days. Each page's load (the reads and what the page derives
// from them) is timed warm in this process, beside a run of the sqlite3 tool
// reading the same rows.
//
//   notebook_bench [--runs N]

#include "data_bench_library.h"

#include "features/notebook/notebook_timeline.h"
#include "features/notebook/reading_stats_page_data.h"
#include "features/stats/reading_stats_repository.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace wren;
using namespace wren::bench;

namespace {

// Builds a throwaway library on disk, adds reading sessions to it through the sqlite3 tool, then
// times two sets of reads of that data. The app's page loads run first, inside this process. The
// tool then reads the same book file and tables, one new process per reading. Both sides collect
// one figure per run in milliseconds, and the report compares their medians. The order matters:
// the sessions must be in the database before the app side is timed.
constexpr int kBooks = 1000;
constexpr int kHighlightsPerBook = 20;
constexpr int kSessions = 50000;

// Takes its own copy, so sorting leaves the caller's list in run order. With an even count it
// picks the upper of the two middle values: of 4 values, index 2. The list must hold at least one
// value.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs the SQL in a new sqlite3 process and waits without a time limit. The tool still formats
// each row, but the text goes to the null device, so no terminal or pipe slows the reading.
bool runTool(const QString &database, const QString &sql, double *ms = nullptr)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    // Started before the process, so the figure includes launching the tool and opening the
    // database as well as the queries.
    QElapsedTimer timer;
    timer.start();
    process.start(QStringLiteral("sqlite3"), {database, sql});
    process.waitForFinished(-1);
    if (ms) {
        *ms = double(timer.nsecsElapsed()) / 1e6;
    }
    if (process.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3 failed: %s\n", process.readAllStandardError().constData());
        return false;
    }
    return true;
}

// Work's own result is dropped; only the elapsed time comes back, with the fraction of a
// millisecond kept.
template<typename Work>
double timeMs(Work work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The option counts only as the first argument; otherwise each side runs 7 times.
    const int runs = app.arguments().value(1) == QStringLiteral("--runs") ? app.arguments().value(2).toInt() : 7;
    // Checked before the library is generated, since the tool also writes the sessions.
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty()) {
        std::fprintf(stderr, "the sqlite3 command-line tool is needed for the comparison\n");
        return 1;
    }
    QTemporaryDir root;
    // The library object lives only inside this lambda, so it is gone before the sqlite3 process
    // writes to the same database.
    const QStringList ids = [&] {
        BenchLibrary library(root.path());
        return library.fill(kBooks, kHighlightsPerBook);
    }();
    const QString database = BenchLibrary::databaseFile(root.path());
    // Read once, so the session dates, the page loads and the tool's date window agree even if
    // midnight passes during the run.
    const QDate today = QDate::currentDate();
    // Sessions of the library's books (one in ten of a book since deleted),
    // a few a day, each an hour after the day's start.
    const QString sessions =
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < %1) "
                       "INSERT INTO reading_sessions (id, book_id, book_title, date, start_ms, end_ms, "
                       "duration_seconds, pages_turned) SELECT 'rs' || i, CAST(1700000000000 + i % %2 AS TEXT), '书 ' || (i % %2), "
                       "date('%3', '-' || (i % 400) || ' days'), "
                       "(unixepoch(date('%3', '-' || (i % 400) || ' days')) - 8 * 3600 + 3600) * 1000, "
                       "(unixepoch(date('%3', '-' || (i % 400) || ' days')) - 8 * 3600 + 3600 + 600 + i % 1800) * 1000, "
                       "600 + i % 1800, 1 + i % 9 FROM n;")
            .arg(kSessions)
            .arg(kBooks + kBooks / 10)
            .arg(today.toString(Qt::ISODate));
    // For example, i = 401 gives book 1700000000401, a date 1 day before today, 600 + 401 = 1001
    // seconds and 1 + 401 % 9 = 6 pages. Book numbers from 1000 to 1099 past the base match no
    // generated book.
    if (!runTool(database, sessions)) {
        return 1;
    }

    std::vector<double> notebookMs;
    std::vector<double> statsMs;
    qsizetype sparks = 0;
    {
        // Opened anew after the insert and kept open across the runs, so opening it is not part of
        // the timings.
        BenchLibrary library(root.path());
        BookRepository books = library.repository();
        ReadingStatsRepository stats(library.database());
        for (int run = 0; run < runs; ++run) {
            notebookMs.push_back(timeMs([&] {
                // waitFor blocks until the asynchronous read has finished, so the timing covers
                // the whole load and not just its start.
                const QList<Book> loaded = QCoro::waitFor(books.loadBooks());
                sparks = NotebookTimeline::fromBooks(loaded, false, today).allCount;
                NotebookTotals::of(loaded);
            }));
            statsMs.push_back(timeMs([&] { QCoro::waitFor(ReadingStatsPageData::load(stats, books, today)); }));
        }
        library.drain();
    }

    // The book list is a file outside the database, so readfile loads it whole, while length keeps
    // its contents from being printed.
    const QString libraryReads =
        QStringLiteral("SELECT length(readfile('%1')); "
                       "SELECT %2 FROM highlights ORDER BY created_at_ms DESC, rowid DESC; "
                       "SELECT %3 FROM highlight_notes ORDER BY created_at_ms ASC, rowid ASC; "
                       "SELECT %4 FROM highlight_ai_threads ORDER BY created_at_ms ASC, rowid ASC;")
            .arg(BenchLibrary::bookListFile(root.path()), Schema::highlights().columnList(),
                 Schema::highlightNotes().columnList(), Schema::highlightAiThreads().columnList());
    // The statistics page counts highlights and notes, which the database
    // does without handing over their rows.
    const QString statsReads =
        QStringLiteral("SELECT length(readfile('%1')); "
                       "SELECT book_id, sum(coalesce(origin, '') NOT IN ('query', 'chapter')) FROM highlights "
                       "GROUP BY book_id; "
                       "SELECT h.book_id, count(*) FROM highlight_notes n JOIN highlights h ON h.id = n.highlight_id "
                       "GROUP BY h.book_id; "
                       "SELECT sum(duration_seconds), count(*), count(DISTINCT book_id), sum(pages_turned), "
                       "min(start_ms) FROM reading_sessions; "
                       "SELECT date, sum(duration_seconds) FROM reading_sessions WHERE date >= '%2' GROUP BY date; "
                       "SELECT book_id, sum(duration_seconds), count(*), max(end_ms) FROM reading_sessions "
                       "GROUP BY book_id ORDER BY 2 DESC; "
                       "SELECT DISTINCT date FROM reading_sessions ORDER BY date DESC;")
            .arg(BenchLibrary::bookListFile(root.path()), today.addDays(-182).toString(Qt::ISODate));
    std::vector<double> notebookTool;
    std::vector<double> statsTool;
    for (int run = 0; run < runs; ++run) {
        double ms = 0;
        runTool(database, libraryReads, &ms);
        notebookTool.push_back(ms);
        // A highlight without an origin counts, because coalesce turns null into an empty string,
        // which is not in the excluded list. The daily sums start 182 days back and include both
        // ends, so they span 183 dates.
        runTool(database, statsReads, &ms);
        statsTool.push_back(ms);
    }

    std::printf("%d books, %d highlights with one note each (%lld timeline entries), %d sessions; median of %d runs\n",
                kBooks, kBooks * kHighlightsPerBook, static_cast<long long>(sparks), kSessions, runs);
    // A ratio above 1 means the app took longer. The tool's figure carries its process start,
    // which the app's does not.
    std::printf("notebook load: app %.1f ms, sqlite3 tool %.1f ms (whole process), ratio %.2f\n", median(notebookMs),
                median(notebookTool), median(notebookMs) / median(notebookTool));
    std::printf("statistics load: app %.1f ms, sqlite3 tool %.1f ms (whole process), ratio %.2f\n", median(statsMs),
                median(statsTool), median(statsMs) / median(statsTool));
    return 0;
}
