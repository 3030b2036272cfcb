/*
 * Checks how a marker file left by one run decides what the next run reports. The first test
 * writes a marker, installs the sentinel, and looks for crash entries and warnings in the captured
 * log, then at the new marker that replaced the old one. The second sends lifecycle states to an
 * installed sentinel and reads the marker back from disk after each change.
 */
#include "test_registry.h"

#include "core/crash_sentinel.h"
#include "data_test_support.h"

#include <QFile>

using namespace wren;
using namespace wren::testing;
using morvik::OrderedJson;

namespace {

// 2024-03-09 08:30:05 in Asia/Shanghai.
constexpr qint64 kOldTs = 1709944205000;

} // namespace

class CrashSentinelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A null marker means that no file is written, and a null crash text that no report is
    // expected. Only a marker that cannot be read gives a warning, and it then gives no crash
    // report.
    void previousMarkerDecidesTheReport_data()
    {
        QTest::addColumn<QByteArray>("marker");
        QTest::addColumn<QString>("crash");
        QTest::addColumn<bool>("warned");
        QTest::newRow("no marker") << QByteArray() << QString() << false;
        // The time is printed in local time, so this row holds only in the Asia/Shanghai zone:
        // 00:30:05 UTC plus 8 hours is 08:30:05.
        QTest::newRow("foreground")
            << QByteArray(R"({"sid":"18e2","ts":1709944205000,"state":"foreground","v":"0.3.7"})")
            << QStringLiteral("上次会话疑似异常退出（前台终止，进程未能留下现场）sid=18e2 at=2024-03-09 08:30:05 v=0.3.7") << false;
        QTest::newRow("background") << QByteArray(R"({"sid":"1","ts":1,"state":"background","v":"1"})") << QString() << false;
        // A file of blanks still proves that a run began and did not end cleanly, so it is
        // reported as a crash with every field unknown, not as a marker that failed to read.
        QTest::newRow("empty file") << QByteArray("  ")
                                    << QStringLiteral("上次会话疑似异常退出（前台终止，进程未能留下现场）sid=? at=? v=?") << false;
        QTest::newRow("negative ts") << QByteArray(R"({"sid":"a","ts":-5,"state":"foreground","v":"1"})")
                                     << QStringLiteral("上次会话疑似异常退出（前台终止，进程未能留下现场）sid=a at=? v=1") << false;
        // There is no state here, and that counts as foreground. The time is not a whole number,
        // so it is shown as unknown while the other fields are kept.
        QTest::newRow("real ts") << QByteArray(R"({"sid":"a","ts":1.5,"v":"1"})")
                                 << QStringLiteral("上次会话疑似异常退出（前台终止，进程未能留下现场）sid=a at=? v=1") << false;
        QTest::newRow("not json") << QByteArray("{oops") << QString() << true;
        QTest::newRow("sid not text") << QByteArray(R"({"sid":5,"state":"foreground"})") << QString() << true;
    }

    void previousMarkerDecidesTheReport()
    {
        QFETCH(QByteArray, marker);
        QFETCH(QString, crash);
        QFETCH(bool, warned);
        DataSandbox sandbox;
        // One second past the old marker's time, so the new marker cannot be confused with the old
        // one.
        morvik::FakeClock clock(kOldTs + 1000);
        LogCapture log(&clock);
        const QString path = sandbox.dataDirectory() + QLatin1Char('/') + CrashSentinel::kMarkerFileName;
        // isNull() and not isEmpty(): only the row without a marker skips the file.
        if (!marker.isNull()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(marker);
        }
        auto sentinel = *runToEnd(CrashSentinel::install(QStringLiteral("0.4.0"), sandbox.folders(), clock)).value;

        QStringList crashes;
        bool warning = false;
        for (const OrderedJson &entry : log.entries()) {
            if (morvik::jsonText(entry, "type") == QStringLiteral("crash")) {
                QCOMPARE(morvik::jsonText(entry, "tag"), QStringLiteral("CrashSentinel"));
                QCOMPARE(morvik::jsonText(entry, "level"), QStringLiteral("error"));
                crashes.append(morvik::jsonText(entry, "message"));
            }
            // Matched by its beginning, since the rest of the message depends on the error.
            warning = warning || morvik::jsonText(entry, "message").startsWith(QStringLiteral("read previous marker failed: "));
        }
        // Comparing whole lists also catches a crash that is reported twice.
        QCOMPARE(crashes, crash.isNull() ? QStringList() : QStringList{crash});
        QCOMPARE(warning, warned);

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const OrderedJson written = *morvik::parseJson(file.readAll());
        // Comparing the dumped text checks the order of the keys too. The sid is the start time in
        // hexadecimal: 1709944206000 becomes 18e209df2b0.
        QCOMPARE(morvik::dumpJsonString(written),
                 morvik::dumpJsonString(OrderedJson{{"sid", morvik::toStd(QString::number(kOldTs + 1000, 16))},
                                                    {"ts", kOldTs + 1000},
                                                    {"state", "foreground"},
                                                    {"v", "0.4.0"}}));
    }

    void lifecycleRewritesAndCleanExitRemoves()
    {
        DataSandbox sandbox;
        morvik::FakeClock clock;
        auto sentinel = *runToEnd(CrashSentinel::install(QStringLiteral("1"), sandbox.folders(), clock)).value;
        // Opens the file anew on each call, so it sees what is on disk now. A missing file gives a
        // null string, which matches neither state.
        const auto stateOnDisk = [&] {
            QFile file(sentinel->markerPath());
            return file.open(QIODevice::ReadOnly) ? morvik::jsonText(*morvik::parseJson(file.readAll()), "state") : QString();
        };
        // A background marker gives no report at the next start, so being ended while hidden does
        // not count as a crash.
        sentinel->didChangeAppLifecycleState(AppLifecycleState::hidden);
        QCOMPARE(stateOnDisk(), QStringLiteral("background"));
        sentinel->didChangeAppLifecycleState(AppLifecycleState::resumed);
        QCOMPARE(stateOnDisk(), QStringLiteral("foreground"));
        // A clean end leaves no marker, which the next start treats like a first run. The second
        // detached below finds the file already gone and must cope with that.
        sentinel->didChangeAppLifecycleState(AppLifecycleState::detached);
        QVERIFY(!QFile::exists(sentinel->markerPath()));
        sentinel->didChangeAppLifecycleState(AppLifecycleState::detached);
    }
};

WRENLY_TEST(CrashSentinelTest)
#include "crash_sentinel_test.moc"
