// What a reader waits for when opening an EPUB, measured on a generated book
// shaped like a real technical one (about 2 MB: 14 chapters, tables, code,
// pictures, about 110 contents entries).
//
// The benchmark starts itself twice as a fresh process, as the app would be
// started: the first open of the book (no caches yet), then the second open
// with the caches the first one left. For each it prints the time from
// launching the process to the page's first location, the time spent checking
// the page's assets, page turns, and the peak memory of the whole process tree
// (the web engine's processes included). Needs a display (xvfb-run) and
// QTWEBENGINE_DISABLE_SANDBOX=1 when run as root.
#include "core/platform/asset_bundle.h"
#include "features/reader/reader_assets.h"
#include "features/reader/reader_page_calls.h"
#include "log/unified_log.h"
#include "reader_page_harness.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

Q_IMPORT_QML_PLUGIN(Wrenly_ReaderPlugin)

using namespace wren;

namespace {

constexpr int kTurns = 30;

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// ---- the child: one open in a fresh process ----

void say(const QElapsedTimer &clock, const char *what, const QString &detail = {})
{
    std::printf("%s %lld %s\n", what, static_cast<long long>(clock.elapsed()), qPrintable(detail));
    std::fflush(stdout);
}

int childOpen(const QString &book, const QString &readerDir, bool measureTurns)
{
    QElapsedTimer clock;
    clock.start();
    testing::initializeWebEngine();
    int argc = 1;
    char name[] = "reader_bench";
    char *argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    morvik::UnifiedLog::configure(morvik::DataFolders::underRoot(readerDir + QStringLiteral("/../log")));

    QElapsedTimer assets;
    assets.start();
    testing::prepareReaderFolder(readerDir);
    say(clock, "assets", QString::number(assets.nsecsElapsed() / 1e6, 'f', 1));

    auto reader = testing::OpenReader::open(book, readerDir, ReaderOptions(), QStringLiteral("bench"));
    if (!reader) {
        std::fprintf(stderr, "the page did not load\n");
        return 1;
    }
    say(clock, "page-loaded");
    if (!reader->waitForMessage("location", 120000)) {
        std::fprintf(stderr, "no location\n");
        return 1;
    }
    say(clock, "first-location");
    // The first page turn right after the first page, while the first open still computes
    // its locations and page table in the background.
    {
        const int before = reader->count("location");
        QElapsedTimer turn;
        turn.start();
        reader->send(ReaderPageCalls::nextPage());
        reader->waitForMessage("location", 30000, before);
        say(clock, "first-turn", QString::number(turn.nsecsElapsed() / 1e6, 'f', 1));
    }
    for (const auto &log : reader->all("log")) {
        const QString message = QString::fromStdString(log.value("message", ""));
        if (message.startsWith(QLatin1String("book shown: "))) {
            say(clock, "page-timing", message.mid(12));
        }
    }
    if (!measureTurns) {
        // The book's page count once the page has settled, to compare with the first open's.
        testing::waitUntil([] { return false; }, 3000);
        say(clock, "global-total", QString::number(reader->handler().globalTotal()));
        reader->close();
        return 0;
    }
    // Page turns are measured once the page has settled: the locations are
    // computed and the caches written.
    if (!reader->waitForMessage("locationsSaved", 120000) || !reader->waitForMessage("pageTable", 120000)) {
        std::fprintf(stderr, "the caches were not written\n");
        return 1;
    }
    say(clock, "caches-written");
    testing::waitUntil([] { return false; }, 1500);
    QList<double> turns;
    for (int i = 0; i < kTurns; ++i) {
        const int before = reader->count("location");
        QElapsedTimer turn;
        turn.start();
        reader->send(ReaderPageCalls::nextPage());
        if (!reader->waitForMessage("location", 30000, before)) {
            std::fprintf(stderr, "page turn %d got no location\n", i);
            return 1;
        }
        turns << turn.nsecsElapsed() / 1e6;
    }
    std::sort(turns.begin(), turns.end());
    say(clock, "turns", QStringLiteral("%1 %2 %3")
                            .arg(turns.at(turns.size() / 2), 0, 'f', 1)
                            .arg(turns.at(turns.size() * 9 / 10), 0, 'f', 1)
                            .arg(turns.last(), 0, 'f', 1));
    say(clock, "global-total", QString::number(reader->handler().globalTotal()));
    reader->close();
    return 0;
}

// ---- the driver: starts the children and watches their memory ----

// Kilobytes of resident (RSS) and proportional (PSS) memory of `root` and all its descendants.
std::pair<qint64, qint64> treeMemoryKb(qint64 root)
{
    QHash<qint64, qint64> parentOf;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid) {
            continue;
        }
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        parentOf.insert(pid, fields.value(1).toLongLong());
    }
    qint64 rss = 0;
    qint64 pss = 0;
    for (auto it = parentOf.constBegin(); it != parentOf.constEnd(); ++it) {
        qint64 walk = it.key();
        while (walk > 1 && walk != root) {
            walk = parentOf.value(walk, 0);
        }
        if (walk != root) {
            continue;
        }
        QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(it.key()));
        if (!rollup.open(QIODevice::ReadOnly)) {
            continue;
        }
        for (const QByteArray &line : rollup.readAll().split('\n')) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.value(0) == "Rss:") {
                rss += parts.value(1).toLongLong();
            } else if (parts.value(0) == "Pss:") {
                pss += parts.value(1).toLongLong();
            }
        }
    }
    return {rss, pss};
}

struct Run
{
    QHash<QString, QString> lines;
    qint64 firstLocationMs = -1;
    qint64 peakRssKb = 0;
    qint64 peakPssKb = 0;
    bool ok = false;
};

Run runChild(const QString &book, const QString &readerDir, bool measureTurns)
{
    Run run;
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QEventLoop loop;
    QElapsedTimer launched;
    QByteArray pending;
    QObject::connect(&child, &QProcess::readyReadStandardOutput, &loop, [&] {
        pending += child.readAllStandardOutput();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(end));
            pending.remove(0, end + 1);
            const QString key = line.section(QLatin1Char(' '), 0, 0);
            run.lines.insert(key, line.section(QLatin1Char(' '), 1));
            if (key == QLatin1String("first-location")) {
                run.firstLocationMs = launched.elapsed();
            }
        }
    });
    QObject::connect(&child, &QProcess::finished, &loop, [&](int code, QProcess::ExitStatus status) {
        run.ok = code == 0 && status == QProcess::NormalExit;
        loop.quit();
    });
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, &loop, [&] {
        const auto [rss, pss] = treeMemoryKb(child.processId());
        run.peakRssKb = std::max(run.peakRssKb, rss);
        run.peakPssKb = std::max(run.peakPssKb, pss);
    });
    QStringList arguments{QStringLiteral("--open"), book, readerDir};
    if (measureTurns) {
        arguments << QStringLiteral("--turns");
    }
    launched.start();
    child.start(QCoreApplication::applicationFilePath(), arguments);
    sampler.start(50);
    QTimer::singleShot(300000, &loop, [&] { child.kill(); });
    loop.exec();
    return run;
}

void report(const char *title, const Run &run)
{
    std::printf("%s\n", title);
    std::printf("  launch to first location: %lld ms (in process: assets checked at %s, page loaded at %s, "
                "first location at %s)\n",
                static_cast<long long>(run.firstLocationMs),
                qPrintable(run.lines.value(QStringLiteral("assets")).section(QLatin1Char(' '), 0, 0)),
                qPrintable(run.lines.value(QStringLiteral("page-loaded"))),
                qPrintable(run.lines.value(QStringLiteral("first-location"))));
    std::printf("  in the page: %s\n",
                qPrintable(run.lines.value(QStringLiteral("page-timing")).section(QLatin1Char(' '), 1)));
    std::printf("  first page turn right after it: %s ms\n",
                qPrintable(run.lines.value(QStringLiteral("first-turn")).section(QLatin1Char(' '), 1, 1)));
    std::printf("  asset check: %s ms\n",
                qPrintable(run.lines.value(QStringLiteral("assets")).section(QLatin1Char(' '), 1, 1)));
    if (run.lines.contains(QStringLiteral("turns"))) {
        const QStringList turns = run.lines.value(QStringLiteral("turns")).split(QLatin1Char(' '));
        std::printf("  page turn (%d turns): median %s ms, 90th percentile %s ms, slowest %s ms\n", kTurns,
                    qPrintable(turns.value(1)), qPrintable(turns.value(2)), qPrintable(turns.value(3)));
        std::printf("  caches written at %s ms\n", qPrintable(run.lines.value(QStringLiteral("caches-written"))));
    }
    std::printf("  book pages: %s\n",
                qPrintable(run.lines.value(QStringLiteral("global-total")).section(QLatin1Char(' '), 1, 1)));
    std::printf("  peak memory of all processes: %.0f MB resident (%.0f MB proportional)\n", run.peakRssKb / 1024.0,
                run.peakPssKb / 1024.0);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 4 && QByteArray(argv[1]) == "--open") {
        return childOpen(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                         argc >= 5 && QByteArray(argv[4]) == "--turns");
    }
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    morvik::UnifiedLog::configure(morvik::DataFolders::underRoot(dir.filePath(QStringLiteral("log"))));
    const QString book = dir.filePath(QStringLiteral("book.epub"));
    if (!testing::makeReaderBook(book, QStringLiteral("bench"))) {
        std::fprintf(stderr, "could not generate the book\n");
        return 1;
    }
    std::printf("book: %.1f MB\n", QFileInfo(book).size() / 1048576.0);
    const QString readerDir = dir.filePath(QStringLiteral("data/reader"));
    QElapsedTimer copy;
    copy.start();
    testing::prepareReaderFolder(readerDir);
    std::printf("page assets copied into a new folder: %.1f ms\n", copy.nsecsElapsed() / 1e6);
    // Wall time, and the thread's own CPU time: on a busy machine the wall time
    // is mostly waiting for a core.
    QList<double> checks;
    QList<double> cpu;
    for (int i = 0; i < 10; ++i) {
        QElapsedTimer check;
        const double cpuBefore = threadCpuMs();
        check.start();
        testing::prepareReaderFolder(readerDir);
        checks << check.nsecsElapsed() / 1e6;
        cpu << threadCpuMs() - cpuBefore;
    }
    std::sort(checks.begin(), checks.end());
    std::sort(cpu.begin(), cpu.end());
    std::printf("asset check of the prepared folder (10 runs): wall fastest %.1f ms, median %.1f ms; "
                "CPU median %.1f ms\n",
                checks.first(), checks.at(checks.size() / 2), cpu.at(cpu.size() / 2));

    const Run first = runChild(book, readerDir, true);
    report("first open (no caches), fresh process:", first);
    const Run second = runChild(book, readerDir, false);
    report("second open (caches kept), fresh process:", second);
    return first.ok && second.ok ? 0 : 1;
}
