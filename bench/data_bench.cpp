// What a reader waits for in a large library: 1,000 books and 20,000
// highlights with notes.
//
// - The progress save the reader makes a second after every page move
//   (BookRepository::updateBookProgress): its whole time until the change is
//   on disk (each save is read back from the book list's file afterwards),
//   and the time it keeps the UI thread busy.
// - The library load at start-up (BookRepository::loadBooks) as a whole process
//   of its own, against a whole run of the sqlite3 tool doing the same reads.
//
//   data_bench [--books N] [--highlights-per-book N] [--runs N]
//   data_bench --fill FOLDER     makes the library in FOLDER and ends (for a profiler)
//   data_bench --load FOLDER [LAUNCHED_NS]
//                                one library load of FOLDER; with the monotonic
//                                time of its launch, it also prints how long
//                                the process took to reach main and to load

#include "data_bench_library.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace wren;
using namespace wren::bench;

namespace {

struct Options
{
    int books = 1000;
    int highlightsPerBook = 20;
    int runs = 7;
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

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct ProcessRun
{
    double ms = 0;
    QByteArray output;
};

// One whole run of `program`: its milliseconds, and with `report` its output
// (otherwise thrown away) and the monotonic time of the launch added to its
// arguments.
ProcessRun timeProcess(const QString &program, QStringList arguments, bool report = false)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (!report) {
        process.setStandardOutputFile(QProcess::nullDevice());
    }
    QElapsedTimer timer;
    timer.start();
    if (report) {
        arguments.append(QString::number(monotonicNs()));
    }
    process.start(program, arguments);
    process.waitForFinished(-1);
    ProcessRun run{double(timer.nsecsElapsed()) / 1e6, process.readAllStandardOutput()};
    if (process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed\n", qPrintable(program));
    }
    return run;
}

// The number after `label` in a load's report line, or 0.
double reported(const QByteArray &output, const char *label)
{
    const qsizetype at = output.indexOf(label);
    if (at < 0) {
        return 0;
    }
    const QByteArray rest = output.mid(at + qsizetype(std::strlen(label))).trimmed();
    return rest.left(rest.indexOf(' ')).toDouble();
}

} // namespace

int main(int argc, char **argv)
{
    const qint64 mainNs = monotonicNs();
    QCoreApplication app(argc, argv);
    if (app.arguments().value(1) == QStringLiteral("--load")) {
        return loadOnce(app.arguments().value(2), app.arguments().value(3).toLongLong(), mainNs);
    }
    const Options options = parseOptions(app.arguments());
    if (app.arguments().value(1) == QStringLiteral("--fill")) {
        BenchLibrary(app.arguments().value(2)).fill(options.books, options.highlightsPerBook);
        return 0;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty()) {
        std::fprintf(stderr, "the sqlite3 command-line tool is needed for the comparison\n");
        return 1;
    }
    QTemporaryDir root;
    const QStringList ids = [&] {
        BenchLibrary library(root.path());
        return library.fill(options.books, options.highlightsPerBook);
    }();

    // The progress saves run in the process that filled the library, as the
    // reader's do: warm, one after another, each on another book.
    std::vector<double> saveMs;
    std::vector<double> saveUiMs;
    int savesOnDisk = 0;
    {
        BenchLibrary library(root.path());
        BookRepository repository = library.repository();
        QCoro::waitFor(repository.loadBooks());
        for (int run = 0; run < std::max(options.runs, 20); ++run) {
            const QString id = ids[size_t(run * 37) % ids.size()];
            const QString position = QStringLiteral("epubcfi(/6/%1!/4/2)").arg(run);
            QElapsedTimer timer;
            timer.start();
            const double cpuBefore = threadCpuMs();
            QCoro::waitFor(repository.updateBookProgress(id, position, run / 100.0));
            saveUiMs.push_back(threadCpuMs() - cpuBefore);
            saveMs.push_back(double(timer.nsecsElapsed()) / 1e6);
            // A save counts as done only once the file holds it.
            QFile list(BenchLibrary::bookListFile(root.path()));
            if (list.open(QIODevice::ReadOnly) && list.readAll().contains(position.toUtf8())) {
                ++savesOnDisk;
            }
        }
        library.drain();
    }

    // The tool reads what a load reads: the book list's file and the same rows
    // with the same statements.
    const QString database = BenchLibrary::databaseFile(root.path());
    const QString libraryReads =
        QStringLiteral("SELECT length(readfile('%1')); "
                       "SELECT book_id, count(*) FROM highlights WHERE 1 GROUP BY book_id; "
                       "SELECT %2 FROM highlights WHERE 1 ORDER BY created_at_ms DESC, rowid DESC; "
                       "SELECT %3 FROM highlight_notes ORDER BY created_at_ms ASC, rowid ASC; "
                       "SELECT %4 FROM highlight_ai_threads ORDER BY created_at_ms ASC, rowid ASC;")
            .arg(BenchLibrary::bookListFile(root.path()), Schema::highlights().columnList(), Schema::highlightNotes().columnList(),
                 Schema::highlightAiThreads().columnList());
    std::vector<double> appLoad;
    std::vector<double> appStartup;
    std::vector<double> appLoadOnly;
    std::vector<double> toolLoad;
    for (int run = 0; run < options.runs; ++run) {
        const ProcessRun app = timeProcess(QCoreApplication::applicationFilePath(), {QStringLiteral("--load"), root.path()}, true);
        appLoad.push_back(app.ms);
        appStartup.push_back(reported(app.output, "main after"));
        appLoadOnly.push_back(reported(app.output, "loaded in"));
        toolLoad.push_back(timeProcess(QStringLiteral("sqlite3"), {database, libraryReads}).ms);
    }

    std::printf("%d books, %d highlights with one note each; median of %d runs\n", options.books,
                options.books * options.highlightsPerBook, options.runs);
    std::printf("progress save until on disk: %.2f ms (slowest %.2f ms), of it on the UI thread %.2f ms (most %.2f ms); "
                "%d of %zu read back from the file when reported done\n",
                median(saveMs), *std::max_element(saveMs.begin(), saveMs.end()), median(saveUiMs),
                *std::max_element(saveUiMs.begin(), saveUiMs.end()), savesOnDisk, saveMs.size());
    std::printf("library load, whole process: app %.1f ms, sqlite3 tool %.1f ms, ratio %.2f\n", median(appLoad),
                median(toolLoad), median(appLoad) / median(toolLoad));
    std::printf("  of the app's: launch to main %.1f ms, the load itself %.1f ms\n", median(appStartup), median(appLoadOnly));
    return 0;
}
