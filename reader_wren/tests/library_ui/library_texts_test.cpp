/*
 * Pins the wording, rounding and unit limits of the texts that the library screens show, along
 * with the midnight timer's arithmetic. Most tests are table-driven: a function ending in _data
 * fills the rows, and Qt Test calls the function of the same name once for each row. The functions
 * under test are called statically with plain values, so no library or fixture is needed; the date
 * tests depend on the local time zone.
 */
#include "test_registry.h"

#include "features/library/screens/book_scan_view_model.h"
#include "features/library/screens/library_texts.h"
#include "features/library/screens/library_view_model.h"

#include <QTest>

#include <functional>

using namespace wren;

namespace {

using Format = std::function<QString(qint64)>;

} // namespace

// Lets Qt's meta-type system hold the std::function, so that it can be a column in a test table.
// The macro has to stand outside any named namespace.
Q_DECLARE_METATYPE(Format)

class LibraryTextsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // One fraction goes through three formatters: the grid shows whole percents, the list one
    // decimal, and the status words that follow the whole percent.
    void progress_data()
    {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<QString>("grid");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("status");
        QTest::newRow("unread") << 0.0 << "未读" << "未读" << "尚未翻开";
        // 0.0049 is 0.49 percent: the grid rounds it to 0%, the list to 0.5%, and the status still
        // says not opened, as for 0%. Only an exact zero reads as unread in the grid.
        QTest::newRow("a little is 0%, not unread") << 0.0049 << "0%" << "已读 0.5%" << "尚未翻开";
        QTest::newRow("0.004") << 0.004 << "0%" << "已读 0.4%" << "尚未翻开";
        // 0.125 is exact in binary, so 12.5 is a true tie; rounding half to even would give 12%.
        QTest::newRow("half away from zero") << 0.125 << "13%" << "已读 12.5%" << "已读 13%";
        QTest::newRow("half") << 0.5 << "50%" << "已读 50.0%" << "已读 50%";
        // 99.6 rounds to 100, which makes the status say finished while the list still shows
        // 99.6%.
        QTest::newRow("nearly done rounds to done") << 0.996 << "100%" << "已读 99.6%" << "已读完";
    }
    void progress()
    {
        QFETCH(double, fraction);
        QFETCH(QString, grid);
        QFETCH(QString, list);
        QFETCH(QString, status);
        QCOMPARE(LibraryTexts::gridProgress(fraction), grid);
        QCOMPARE(LibraryTexts::listProgress(fraction), list);
        QCOMPARE(LibraryTexts::progressStatus(fraction), status);
    }

    // The formatter is itself a column, so one test body covers four functions.
    void numbers_data()
    {
        QTest::addColumn<Format>("format");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("text");
        // The locals have the column's exact type, because Qt Test checks the type of each value
        // streamed into a row; the qint64 casts below are there for the same reason.
        const Format duration = LibraryTexts::duration;
        const Format size = LibraryTexts::fileSize;
        const Format scanSize = LibraryTexts::scanFileSize;
        const Format storage = LibraryTexts::storageSize;
        QTest::newRow("no time") << duration << qint64(0) << "0 分钟";
        QTest::newRow("under a minute") << duration << qint64(59) << "< 1 分钟";
        // 2730 seconds are 45.5 minutes; the spare seconds are dropped, not rounded up to 46.
        QTest::newRow("minutes") << duration << qint64(45 * 60 + 30) << "45 分钟";
        // A full hour leaves out the minutes part, and the next row shows that 60 more seconds
        // bring it in.
        QTest::newRow("an hour") << duration << qint64(3600) << "1 小时";
        QTest::newRow("hour and minute") << duration << qint64(3660) << "1 小时 1 分";
        // 1023 is the last value below a kilobyte, as the units step by 1024; 1536 / 1024 gives
        // the 1.5 of the next row.
        QTest::newRow("bytes") << size << qint64(1023) << "1023 B";
        QTest::newRow("kilobytes with a decimal") << size << qint64(1536) << "1.5 KB";
        QTest::newRow("a megabyte") << size << qint64(1048576) << "1.0 MB";
        QTest::newRow("scan bytes") << scanSize << qint64(512) << "512 B";
        // The same 1536 bytes as above, but the scan list shows kilobytes without decimals, so 1.5
        // becomes 2.
        QTest::newRow("scan kilobytes rounded") << scanSize << qint64(1536) << "2 KB";
        QTest::newRow("scan megabyte") << scanSize << qint64(1048576) << "1.0 MB";
        // This format stays in megabytes with two decimals, even for nothing at all.
        QTest::newRow("empty data folder") << storage << qint64(0) << "0.00 MB";
        QTest::newRow("exactly a megabyte") << storage << qint64(1048576) << "1.00 MB";
        QTest::newRow("one and a half") << storage << qint64(1572864) << "1.50 MB";
    }
    void numbers()
    {
        QFETCH(Format, format);
        QFETCH(qint64, value);
        QFETCH(QString, text);
        QCOMPARE(format(value), text);
    }

    void dates()
    {
        // TZ=Asia/Shanghai in the test environment: times are shown in local time.
        const QDateTime time = QDateTime::fromString(QStringLiteral("2026-03-04T01:05:00Z"), Qt::ISODate);
        // 01:05 UTC is 09:05 in Shanghai, so a text made from the UTC time would fail the next
        // comparison.
        QCOMPARE(LibraryTexts::date(time), QStringLiteral("2026-03-04"));
        QCOMPARE(LibraryTexts::dateTime(time), QStringLiteral("2026-03-04 09:05"));
        QCOMPARE(LibraryTexts::shortDate(time), QStringLiteral("03/04"));
        // A year below 1000 is not padded to four digits.
        QCOMPARE(LibraryTexts::date(QDateTime(QDate(987, 1, 2), QTime(12, 0), Qt::LocalTime)), QStringLiteral("987-01-02"));
    }

    void nextMidnightIsByTheCalendar()
    {
        const QDateTime evening(QDate(2026, 12, 31), QTime(23, 59, 30), Qt::LocalTime);
        // Thirty seconds are left, across the end of a year.
        QCOMPARE(LibraryViewModel::msUntilNextMidnight(evening), qint64(30000));
        const QDateTime justAfter(QDate(2026, 2, 28), QTime(0, 0, 0, 1), Qt::LocalTime);
        // One millisecond into 28 February of a common year, the next midnight is that of 1 March,
        // a full day less that millisecond away.
        QCOMPARE(LibraryViewModel::msUntilNextMidnight(justAfter), qint64(24 * 3600 * 1000 - 1));
    }

    void scanOutcome_data()
    {
        QTest::addColumn<int>("imported");
        QTest::addColumn<QStringList>("duplicates");
        QTest::addColumn<QStringList>("failedNames");
        QTest::addColumn<int>("batchFailures");
        QTest::addColumn<QString>("message");
        QTest::newRow("nothing") << 0 << QStringList() << QStringList() << 0 << "未导入任何书籍";
        // The failed count is the two names plus one batch failure, 3 in all, though two names can
        // be listed.
        QTest::newRow("all parts") << 2 << QStringList{"甲"} << QStringList{"乙", "丙"} << 1
                                   << "已导入 2 本，1 本已在书架（甲），3 本失败（乙、丙）";
        // At most three names are shown, followed by 等 when there are more; a part whose count is
        // zero is left out.
        QTest::newRow("five failed names") << 0 << QStringList() << QStringList{"a", "b", "c", "d", "e"} << 0
                                           << "5 本失败（a、b、c 等）";
        QTest::newRow("three names, no ellipsis") << 0 << QStringList{"a", "b", "c"} << QStringList() << 0
                                                  << "3 本已在书架（a、b、c）";
        QTest::newRow("batch failures are counted, not named") << 1 << QStringList() << QStringList() << 2
                                                               << "已导入 1 本，2 本失败";
    }
    void scanOutcome()
    {
        QFETCH(int, imported);
        QFETCH(QStringList, duplicates);
        QFETCH(QStringList, failedNames);
        QFETCH(int, batchFailures);
        QFETCH(QString, message);
        QCOMPARE(BookScanViewModel::outcomeMessage(imported, duplicates, failedNames, batchFailures), message);
    }
};

WRENLY_TEST(LibraryTextsTest)
#include "library_texts_test.moc"
