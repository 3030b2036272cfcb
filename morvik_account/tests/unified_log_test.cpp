/*
 * Exercises the process-wide UnifiedLog in a temporary folder on a fake clock: the form of entries
 * in the daily file, the readable dump and the console, the trimming and ageing of files, and the
 * export. Entries are queued, so a test waits with flushBlocking or one of the log's read calls
 * before it looks at a file. The log is static and outlives a test, so the init and cleanup slots
 * point it at a fresh folder and away again. Expected dates, file names and session ids follow
 * from the fake time and the Asia/Shanghai zone.
 */
#include "test_registry.h"

#include "log/unified_log.h"
#include "platform/fake_clock.h"
#include "platform/platform_identity.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>

using namespace morvik;
using namespace std::chrono_literals;

namespace {

// 2024-03-09 at the given local time (the tests run in Asia/Shanghai).
qint64 march(int day, int hour, int minute = 0)
{
    // A QDateTime built without a zone is local time. march(9, 10) is 02:00 UTC on the 9th, or
    // 1709949600000 ms, the ts in the expected entries.
    return QDateTime(QDate(2024, 3, day), QTime(hour, minute)).toMSecsSinceEpoch();
}

// The lines of a daily file; none unless every line, the last included, ends with a line break.
QList<QByteArray> linesOf(const QString &path)
{
    QFile file(path);
    const QByteArray content = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    // Cuts off just the final break, so blank lines in between still count: "a\n\nb\n" gives three
    // items. A file that ends in half a line gives none and so fails the size checks.
    return content.endsWith('\n') ? content.chopped(1).split('\n') : QList<QByteArray>();
}

// Replaces what the file held. The folder must exist, since QFile does not create it. A failing
// QVERIFY in a helper leaves only the helper: the test is marked as failed but runs on.
void writeLogFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Runs `action` with stderr redirected to a file and returns what was printed.
QString captureStderr(const std::function<void()> &action)
{
    QTemporaryFile sink;
    if (!sink.open()) {
        return {};
    }
    // Sends text buffered earlier to the real stderr, so that it does not end up in the capture.
    std::fflush(stderr);
    // Redirects the descriptor and not just the stream, so output from worker threads is caught as
    // well. The duplicate keeps the real stderr open for the way back.
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(sink.handle(), STDERR_FILENO);
    action();
    // Has to come before the descriptor is switched back, or text still in the buffer would go to
    // the real stderr.
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    // Both descriptors share one file offset, which now stands after the printed text, so reading
    // has to start over from the beginning.
    sink.seek(0);
    return QString::fromUtf8(sink.readAll());
}

QString messageOf(const OrderedJson &entry)
{
    return jsonText(entry, "message");
}

// The anonymous namespace is part of the demangled name that the type test expects, so moving this
// class changes that text.
class CustomFailure : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace

class UnifiedLogTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_root;
    // The log works with a raw pointer to this clock, so the clock must live until cleanup has
    // configured another one.
    std::unique_ptr<FakeClock> m_clock;
    // The same folders that the log is configured with; the helpers below derive the expected
    // paths from them.
    DataFolders m_folders;

    QString logsDir() const { return m_folders.appSupport() + QStringLiteral("/logs"); }
    QString dailyFile(const char *date) const
    {
        // The date is written without separators: "20240309" gives local-20240309.jsonl.
        return logsDir() + QStringLiteral("/local-") + QLatin1String(date) + QStringLiteral(".jsonl");
    }

private Q_SLOTS:
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        m_clock = std::make_unique<FakeClock>(march(9, 10));
        m_folders = DataFolders::underRoot(m_root->path());
        // Configures without initialising, because some tests need a log that has not been started
        // yet. The clock and the folders must be set before this call.
        UnifiedLog::configure(m_folders, m_clock.get());
    }

    void cleanup()
    {
        // Points the log at the system clock first; the fake clock and the folder it was using can
        // then be destroyed.
        UnifiedLog::configure(DataFolders(), &Clock::system());
        m_clock.reset();
        m_root.reset();
    }

    void everyKindOfEntryIsWrittenAndReadable()
    {
        // Initialising writes an entry of its own. The seven cases below therefore make eight
        // lines, the count given in the dump's header.
        QCoro::waitFor(UnifiedLog::init(QStringLiteral("1.2.3"), QStringLiteral("Wrenly")));
        // An error lifts a behavior entry from level info to error, as the expected line shows.
        // The empty stack leaves no stack key behind.
        const BehaviorDetails fullBehavior{
            .input = OrderedJson{{"book", "三体"}, {"page", 3}},
            .output = OrderedJson{{"ratio", 1.0}, {"ok", true}},
            .error = LogError{QStringLiteral("SyncError"), QStringLiteral("timeout")},
            .stack = {},
            .ms = 42,
        };
        // One log call with the exact line it must leave in the file and its form in the dump,
        // without the time in front.
        struct Case
        {
            std::function<void()> write;
            QByteArray line;
            QString readable;
        };
        // The session id is tied to the fake time: f04100 are the last six hex digits of
        // 1709949600000. Another start time in the init slot changes both fields.
        const QByteArray head = R"({"ts":1709949600000,"sid":"f04100",)";
        // Lines are compared byte for byte, so the order of keys, 1.0 staying 1.0 and unescaped
        // UTF-8 are part of the format. An info entry has the type debug and differs from a debug
        // entry only in its level.
        const std::vector<Case> cases{
            {[] { UnifiedLog::debug(QStringLiteral("Reader"), QStringLiteral("page ready")); },
             head + R"("type":"debug","level":"debug","tag":"Reader","message":"page ready","v":"1.2.3"})",
             QStringLiteral("debug/Reader page ready")},
            {[] { UnifiedLog::info(QStringLiteral("Reader"), QStringLiteral("opened")); },
             head + R"("type":"debug","level":"info","tag":"Reader","message":"opened","v":"1.2.3"})",
             QStringLiteral("debug/Reader opened")},
            {[] { UnifiedLog::warn(QStringLiteral("Sync"), QStringLiteral("slow")); },
             head + R"("type":"warn","level":"warn","tag":"Sync","message":"slow","v":"1.2.3"})",
             QStringLiteral("warn/Sync slow")},
            {[] {
                 MorvikLog::e(QStringLiteral("Sync"), QStringLiteral("upload failed"),
                              LogError{QStringLiteral("std::runtime_error"), QStringLiteral("disk full")},
                              QStringLiteral("#0 upload"));
             },
             head + R"("type":"error","level":"error","tag":"Sync","message":"upload failed","v":"1.2.3",)"
                    R"("err":{"type":"std::runtime_error","msg":"disk full","stack":"#0 upload"}})",
             QStringLiteral("error/Sync upload failed err=disk full")},
            {[] {
                 // Output, error and duration are not set, and their keys are missing from the
                 // line instead of being null. The dump shows the name twice, once as the message
                 // and once as op.
                 BehaviorDetails details;
                 details.input = OrderedJson{{"index", 1}};
                 UnifiedLog::behavior(QStringLiteral("tab_switched"), details);
             },
             head + R"("type":"behavior","level":"info","tag":"behavior","message":"tab_switched","v":"1.2.3",)"
                    R"("op":"tab_switched","input":{"index":1}})",
             QStringLiteral("behavior/behavior tab_switched tab_switched index=1")},
            {[&] { UnifiedLog::behavior(QStringLiteral("sync_run"), fullBehavior); },
             head + R"("type":"behavior","level":"error","tag":"behavior","message":"sync_run","v":"1.2.3",)"
                    R"("op":"sync_run","input":{"book":"三体","page":3},"output":{"ratio":1.0,"ok":true},)"
                    R"("err":{"type":"SyncError","msg":"timeout"},"ms":42})",
             QString::fromUtf8(R"(behavior/behavior sync_run sync_run book="三体",page=3 ratio=1.0,ok=true )"
                               R"(err=timeout costMs=42)")},
            {[] { UnifiedLog::crash(QStringLiteral("renderer died")); },
             head + R"("type":"crash","level":"error","tag":"CrashSentinel","message":"renderer died","v":"1.2.3"})",
             QStringLiteral("crash/CrashSentinel renderer died")},
        };
        // Written in table order, because the comparison below matches entries to cases by
        // position.
        for (const Case &c : cases) {
            c.write();
        }

        // Reading through the log comes first: the direct look at the file on the next line relies
        // on the queued entries having been written by then.
        const QStringList readable = QCoro::waitFor(UnifiedLog::recentReadable()).split(QLatin1Char('\n'));
        const QList<QByteArray> lines = linesOf(dailyFile("20240309"));
        QCOMPARE(lines.size(), qsizetype(cases.size() + 1));
        QCOMPARE(readable.mid(0, 3),
                 (QStringList{QStringLiteral("Wrenly 本地日志"),
                              QStringLiteral("版本: 1.2.3  会话: f04100  时间: 2024-03-09 10:00  共 8 条"),
                              QStringLiteral("---")}));
        QCOMPARE(readable.at(3), QStringLiteral("[10:00:00] debug/UnifiedLog init dir=") + logsDir()
                                     + QStringLiteral(" version=1.2.3"));
        for (size_t i = 0; i < cases.size(); ++i) {
            QCOMPARE(lines.at(qsizetype(i) + 1), cases[i].line);
            QCOMPARE(readable.at(qsizetype(i) + 4), QStringLiteral("[10:00:00] ") + cases[i].readable);
        }
        QCOMPARE(readable.constLast(), QString()); // every line ends with a line break
    }

    // The app may quit right after a line: what the log has queued is written before the
    // process ends, and the end does not crash under a worker still busy.
    void queuedWorkIsWrittenBeforeTheProgramEnds()
    {
        // The probe is a process of its own, so it gets its own root as an argument and does not
        // share this test's log or clock.
        QTemporaryDir root;
        const QString logs = root.filePath(QStringLiteral("logs"));
        QVERIFY(QDir().mkpath(logs));
        // Files the start-up sweep reads and keeps: the worker is still busy when main returns.
        for (int i = 0; i < 5000; ++i) {
            writeLogFile(logs + QStringLiteral("/note-%1.txt").arg(i), {});
        }
        QProcess probe;
        // The probe program is expected in the same folder as the test binary.
        probe.start(QCoreApplication::applicationDirPath() + QStringLiteral("/log_exit_probe"), {root.path()});
        // A process that hangs on exit fails here after a minute; one that crashes is caught by
        // the two checks below.
        QVERIFY(probe.waitForFinished(60000));
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        QCOMPARE(probe.exitCode(), 0);
        // The date is left open, since the other process cannot run on this test's fake clock.
        const QStringList daily = QDir(logs).entryList({QStringLiteral("local-*.jsonl")}, QDir::Files);
        QCOMPARE(daily.size(), 1);
        const QList<QByteArray> lines = linesOf(logs + QLatin1Char('/') + daily.first());
        // An entry cut off in the middle would have no final line break and give a size of 0, so
        // this also shows that the line was written whole.
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().contains("init dir="));
    }

    void entryBeforeInitReachesOnlyTheConsoleAndStartsInit()
    {
        const QString console = captureStderr([] {
            UnifiedLog::warn(QStringLiteral("Boot"), QStringLiteral("early"));
            // Lets the initialisation that the warning set off finish, so that the next entry
            // reaches the file as well as the console.
            UnifiedLog::flushBlocking(5000);
            UnifiedLog::behavior(QStringLiteral("sync_run"),
                                 {.input = OrderedJson{{"book", "三体"}, {"page", 3}},
                                  .output = OrderedJson{{"ok", true}},
                                  .error = LogError{QStringLiteral("SyncError"), QStringLiteral("timeout")},
                                  .stack = QStringLiteral("#0 run"),
                                  .ms = 42});
            UnifiedLog::flushBlocking(5000);
        });
        // The console names input and output, unlike the dump, and leaves out the stack. The empty
        // last item is what follows the final line break.
        QCOMPARE(console.split(QLatin1Char('\n')),
                 (QStringList{QStringLiteral("[warn/Boot] early"),
                              QStringLiteral("[debug/UnifiedLog] init dir=") + logsDir() + QStringLiteral(" version="),
                              QString::fromUtf8(R"([behavior/behavior] sync_run input=book="三体",page=3 )"
                                                R"(output=ok=true err=timeout costMs=42)"),
                              QString()}));
        QCOMPARE(UnifiedLog::logDirPath(), std::optional<QString>(logsDir()));
        const std::vector<OrderedJson> entries = QCoro::waitFor(UnifiedLog::readRecent());
        // The early warning is not written later on: the file holds the init entry and the
        // behavior entry.
        QCOMPARE(entries.size(), size_t(2));
        QCOMPARE(messageOf(entries[0]), QStringLiteral("init dir=") + logsDir() + QStringLiteral(" version="));
        QCOMPARE(messageOf(entries[1]), QStringLiteral("sync_run"));
    }

    void failedInitIsRethrownAndForgotten()
    {
        // A file where the application-support folder should be makes the log folder impossible.
        QVERIFY(QDir().mkpath(m_root->path()));
        writeLogFile(m_folders.appSupport(), "in the way");
        // QCoro::waitFor never returns from a task that throws: the failure is caught inside.
        const auto initFails = []() -> QCoro::Task<bool> {
            try {
                co_await UnifiedLog::init(QStringLiteral("1.0"));
            } catch (const std::runtime_error &) {
                co_return true;
            }
            co_return false;
        };
        QVERIFY(QCoro::waitFor(initFails()));
        // A failed attempt must not leave a folder path behind that looks usable.
        QCOMPARE(UnifiedLog::logDirPath(), std::nullopt);

        QVERIFY(QFile::remove(m_folders.appSupport()));
        // An ordinary entry is enough to start a new attempt now that the folder can be created.
        // The success below shows that the earlier failure was not kept.
        UnifiedLog::info(QStringLiteral("Boot"), QStringLiteral("retry"));
        QVERIFY(UnifiedLog::flushBlocking(5000));
        QCOMPARE(UnifiedLog::logDirPath(), std::optional<QString>(logsDir()));
        QVERIFY(QFileInfo(logsDir()).isDir());
    }

    void initRecordsOnlyNonEmptyNamesAndInitialisesOnce()
    {
        QCoro::waitFor(UnifiedLog::init(QStringLiteral("1.2.3"), QStringLiteral("Wrenly")));
        // Called without names, this leaves the version 1.2.3 and the name Wrenly as they are.
        QCoro::waitFor(MorvikLog::init());
        UnifiedLog::info(QStringLiteral("Reader"), QStringLiteral("kept"));
        // Gives a version but no name, so the version changes while the dump's title keeps Wrenly.
        QCoro::waitFor(UnifiedLog::init(QStringLiteral("1.3.0")));
        UnifiedLog::info(QStringLiteral("Reader"), QStringLiteral("updated"));

        const std::vector<OrderedJson> entries = QCoro::waitFor(UnifiedLog::readRecent());
        QCOMPARE(entries.size(), size_t(3)); // one init entry, however often init is called
        // An entry carries the version that was set when it was logged; a later change does not
        // reach back to it.
        QCOMPARE(jsonText(entries[1], "v"), QStringLiteral("1.2.3"));
        QCOMPARE(jsonText(entries[2], "v"), QStringLiteral("1.3.0"));
        QVERIFY(QCoro::waitFor(UnifiedLog::recentReadable()).startsWith(QStringLiteral("Wrenly 本地日志\n")));
    }

    void fileOverFiveHundredLinesKeepsItsNewest351()
    {
        QCoro::waitFor(UnifiedLog::init()); // the init entry is line 1
        // With the init entry, 499 more lines make exactly 500, which must still be left alone.
        for (int i = 1; i <= 499; ++i) {
            UnifiedLog::debug(QStringLiteral("Fill"), QStringLiteral("m%1").arg(i));
        }
        QVERIFY(UnifiedLog::flushBlocking(10000));
        QCOMPARE(linesOf(dailyFile("20240309")).size(), 500);

        // The 501st line triggers the trimming. The oldest 150 go, namely the init entry and m1 to
        // m149, which leaves m150 to m500, or 351 lines.
        UnifiedLog::debug(QStringLiteral("Fill"), QStringLiteral("m500"));
        QVERIFY(UnifiedLog::flushBlocking(10000));
        const QList<QByteArray> lines = linesOf(dailyFile("20240309"));
        QCOMPARE(lines.size(), 351);
        QCOMPARE(messageOf(*parseJson(lines.constFirst())), QStringLiteral("m150"));
        QCOMPARE(messageOf(*parseJson(lines.constLast())), QStringLiteral("m500"));
    }

    void filesOlderThanSevenDaysGoByLocalMidnight_data()
    {
        QTest::addColumn<qint64>("now");
        QTest::newRow("10:00 on the 9th") << march(9, 10);
        // Still the 8th in UTC: midnights and file names must follow the local date.
        QTest::newRow("07:00 on the 9th") << march(9, 7);
    }
    void filesOlderThanSevenDaysGoByLocalMidnight()
    {
        QFETCH(qint64, now);
        // Set before init, which takes the file name and the cut-off from the clock. In the 07:00
        // row the cut-off is 07:00 on the 2nd; midnight UTC of that day is 08:00 local time, so
        // counting in UTC would wrongly keep its file.
        m_clock->setNowMs(now);
        QVERIFY(QDir().mkpath(logsDir()));
        // A well-formed entry, so that reading one of the foreign files by mistake would show up
        // in the count below.
        const QByteArray foreignEntry = R"({"ts":1,"type":"debug","message":"foreign"})"
                                        "\n";
        // Near misses of the file name: no pattern at all, letters in the date, a month 13, an
        // extra ending, an extra prefix and a ninth digit. Such files must be neither read nor
        // deleted, although some contain an old date.
        const QStringList foreign{
            QStringLiteral("notes.txt"),           QStringLiteral("local-2024xx02.jsonl"),
            QStringLiteral("local-20241345.jsonl"), QStringLiteral("local-20240302.jsonl.bak"),
            QStringLiteral("xlocal-20240302.jsonl"), QStringLiteral("local-202403021.jsonl"),
        };
        for (const QString &name : foreign) {
            writeLogFile(logsDir() + QLatin1Char('/') + name, foreignEntry);
        }
        writeLogFile(dailyFile("20240302"), R"({"ts":1,"message":"day 2"})"
                                         "\n");
        writeLogFile(dailyFile("20240303"), R"({"ts":2,"message":"day 3"})"
                                         "\n");

        // The cut-off is the same time on the 2nd: the 2nd began before it, the 3rd after.
        QCoro::waitFor(UnifiedLog::init());
        QVERIFY(QFile::exists(dailyFile("20240309")));
        QVERIFY(!QFile::exists(dailyFile("20240302")));
        QVERIFY(QFile::exists(dailyFile("20240303")));
        const std::vector<OrderedJson> entries = QCoro::waitFor(UnifiedLog::readRecent());
        // These are the entry of the 3rd and the init entry; nothing comes from the foreign files.
        QCOMPARE(entries.size(), size_t(2));
        QCOMPARE(messageOf(entries[0]), QStringLiteral("day 3"));

        // Every append cleans up again.
        m_clock->setNowMs(march(10, 0, 1));
        // At 00:01 on the 10th the cut-off is 00:01 on the 3rd. That file's day began one minute
        // earlier, so this append removes it.
        UnifiedLog::debug(QStringLiteral("Day"), QStringLiteral("next day"));
        QVERIFY(UnifiedLog::flushBlocking(5000));
        QVERIFY(!QFile::exists(dailyFile("20240303")));
        for (const QString &name : foreign) {
            QVERIFY2(QFile::exists(logsDir() + QLatin1Char('/') + name), qPrintable(name));
        }
    }

    void readRecentGivesTheNewest200OldestFirst()
    {
        // The log starts on the 7th, and the dump's session id belongs to this moment: febd80 are
        // the last six hex digits of 1709766000000. Moving the clock to later days does not change
        // it.
        m_clock->setNowMs(march(7, 7));
        QCoro::waitFor(UnifiedLog::init(QStringLiteral("2.0.0")));
        for (int day = 7; day <= 9; ++day) {
            m_clock->setNowMs(march(day, 8));
            for (int i = 0; i < 150; ++i) {
                // Gives the entries distinct, rising times, which the order check at the end
                // needs. Entry d8-101 is the 102nd of its day and so falls on 08:01:42.
                m_clock->advance(1s);
                UnifiedLog::debug(QStringLiteral("Fill"), QStringLiteral("d%1-%2").arg(day).arg(i));
            }
        }
        QVERIFY(UnifiedLog::flushBlocking(10000));
        QFile newest(dailyFile("20240309"));
        QVERIFY(newest.open(QIODevice::Append));
        // Plain text, a JSON array and a blank line are not entries. They must be skipped without
        // using up places among the 200.
        newest.write("not json\n[1,2]\n\n");
        newest.close();

        // Not flushed on purpose: readRecent waits for the appends queued before it.
        m_clock->advance(1s);
        UnifiedLog::debug(QStringLiteral("Fill"), QStringLiteral("last"));
        const std::vector<OrderedJson> entries = QCoro::waitFor(UnifiedLog::readRecent());
        // Counted from the end: "last", the 150 entries of the 9th and 49 of the 8th, d8-101 to
        // d8-149. Index 48 is thus the end of the 8th and index 49 the start of the 9th.
        QCOMPARE(entries.size(), size_t(200));
        QCOMPARE(messageOf(entries.front()), QStringLiteral("d8-101"));
        QCOMPARE(messageOf(entries[48]), QStringLiteral("d8-149"));
        QCOMPARE(messageOf(entries[49]), QStringLiteral("d9-0"));
        QCOMPARE(messageOf(entries.back()), QStringLiteral("last"));
        for (size_t i = 1; i < entries.size(); ++i) {
            QVERIFY(entries[i].at("ts").get<qint64>() > entries[i - 1].at("ts").get<qint64>());
        }

        const QString dump = QCoro::waitFor(UnifiedLog::recentReadable());
        // The header spans the times of the entries returned, not of the whole log: the 7th is
        // missing, and the last entry, at 08:02:31, appears as 08:02.
        QVERIFY2(dump.startsWith(QStringLiteral("本地日志\n版本: 2.0.0  会话: febd80  时间: 2024-03-08 08:01 ~ "
                                                 "2024-03-09 08:02  共 200 条\n---\n[08:01:42] debug/Fill d8-101\n")),
                 qPrintable(dump.left(200)));
    }

    void stackIsCutWithoutSplittingACharacter_data()
    {
        QTest::addColumn<QString>("stack");
        QTest::addColumn<QString>("stored");
        // One visible character that QString stores as a surrogate pair, so a cut by length can
        // fall between its halves.
        const QString face = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units
        QTest::newRow("1600 characters") << QString(1600, QLatin1Char('s')) << QString(1500, QLatin1Char('s'));
        QTest::newRow("exactly 1500") << QString(1500, QLatin1Char('s')) << QString(1500, QLatin1Char('s'));
        // The pair takes up units 1500 and 1501. Cutting after 1500 would keep half of it, so the
        // whole character is dropped and 1499 units remain.
        QTest::newRow("pair across the cut") << QString(1499, QLatin1Char('s')) + face + QStringLiteral("tail")
                                             << QString(1499, QLatin1Char('s'));
    }
    void stackIsCutWithoutSplittingACharacter()
    {
        QFETCH(QString, stack);
        QFETCH(QString, stored);
        QCoro::waitFor(UnifiedLog::init());
        UnifiedLog::error(QStringLiteral("Reader"), QStringLiteral("boom"), LogError::from(std::runtime_error("x")),
                          stack);
        // The error is the newest entry and therefore the last; the init entry comes before it.
        const OrderedJson err = QCoro::waitFor(UnifiedLog::readRecent()).back().at("err");
        QCOMPARE(jsonText(err, "stack"), stored);
    }

    void errorWithoutStackHasNoStackKey()
    {
        QCoro::waitFor(UnifiedLog::init());
        UnifiedLog::error(QStringLiteral("Reader"), QStringLiteral("boom"), LogError::from(std::runtime_error("x")));
        UnifiedLog::error(QStringLiteral("Reader"), QStringLiteral("bare"), std::nullopt, QStringLiteral("#0 main"));
        const std::vector<OrderedJson> entries = QCoro::waitFor(UnifiedLog::readRecent());
        QCOMPARE(entries.size(), size_t(3));
        // Index 0 is the init entry. The exact text also shows that a missing stack is left out
        // and not stored as an empty string.
        QCOMPARE(dumpJson(entries[1].at("err")), QByteArray(R"({"type":"std::runtime_error","msg":"x"})"));
        QVERIFY(!entries[2].contains("err")); // a stack alone makes no error object
    }

    void errorsAreDescribedByTheirDemangledType()
    {
        QCOMPARE(LogError::from(std::out_of_range("index 9")).type, QStringLiteral("std::out_of_range"));
        try {
            throw CustomFailure("no network");
        } catch (...) {
            // Must be called inside the catch block, where there is a current exception to
            // describe.
            const LogError error = LogError::fromCurrentException();
            QCOMPARE(error.type, QStringLiteral("(anonymous namespace)::CustomFailure"));
            QCOMPARE(error.message, QStringLiteral("no network"));
        }
        try {
            // An int is not a std::exception and has no message to ask for; it still has to give a
            // usable LogError.
            throw 42;
        } catch (...) {
            QCOMPARE(LogError::fromCurrentException().type, QStringLiteral("unknown"));
        }
    }

    void emptyLogExportsNothing()
    {
        QCOMPARE(QCoro::waitFor(UnifiedLog::readRecent()).size(), size_t(0));
        QCOMPARE(QCoro::waitFor(UnifiedLog::recentReadable()), QStringLiteral("（暂无本地日志）"));
        QCOMPARE(QCoro::waitFor(UnifiedLog::exportFile({{QStringLiteral("应用"), QStringLiteral("Wrenly")}})),
                 std::nullopt);
        // With nothing to export, no file may be left behind, not even one with just the header.
        QVERIFY(!QFile::exists(m_folders.temp() + QStringLiteral("/local-logs.txt")));
        QCOMPARE(UnifiedLog::logDirPath(), std::nullopt); // reading never starts an initialisation
    }

    void exportWritesHeaderAndDumpIntoThePrivateTempFolder()
    {
        QCoro::waitFor(UnifiedLog::init(QStringLiteral("1.2.3")));
        // Moves on after init to tell two times apart: the header shows the export at 11:30:05,
        // while the dump keeps the entry's 10:00.
        m_clock->setNowMs(march(9, 11, 30) + 5000);
        // The pair whose label is only blanks is dropped together with its value; the other two
        // keep their order in the header.
        const std::optional<QString> path = QCoro::waitFor(UnifiedLog::exportFile(
            {{QStringLiteral("应用"), QStringLiteral("Wrenly")},
             {QStringLiteral("  "), QStringLiteral("dropped")},
             {QStringLiteral("版本"), QStringLiteral("1.2.3 (50)")}}));
        QCOMPARE(path, std::optional<QString>(m_folders.temp() + QStringLiteral("/local-logs.txt")));
        // The export may hold private log text, so the group and other users must have no access
        // to its folder. The owner's own permissions are not checked.
        const QFileDevice::Permissions othersAccess = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                                      | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                      | QFileDevice::WriteOther | QFileDevice::ExeOther;
        QCOMPARE(QFileInfo(m_folders.temp()).permissions() & othersAccess, QFileDevice::Permissions());

        QFile file(*path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The system line depends on the machine, so it is built from the same platform functions
        // instead of fixed text.
        const QString expected = QStringLiteral("========== 环境信息 ==========\n"
                                                "导出时间：2024-03-09 11:30:05\n"
                                                "系统：")
                                 + platformName() + QLatin1Char(' ') + osVersionText()
                                 + QStringLiteral("\n应用：Wrenly\n版本：1.2.3 (50)\n"
                                                  "==============================\n\n"
                                                  "本地日志\n"
                                                  "版本: 1.2.3  会话: f04100  时间: 2024-03-09 10:00  共 1 条\n---\n"
                                                  "[10:00:00] debug/UnifiedLog init dir=")
                                 + logsDir() + QStringLiteral(" version=1.2.3\n");
        QCOMPARE(QString::fromUtf8(file.readAll()), expected);
    }
};

WRENLY_TEST(UnifiedLogTest)
#include "unified_log_test.moc"
