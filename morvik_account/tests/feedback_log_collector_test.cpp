#include "test_registry.h"

#include "log/feedback_log_collector.h"
#include "log/unified_log.h"
#include "platform/fake_clock.h"
#include "platform/platform_identity.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <memory>

using namespace morvik;

namespace {

// Milliseconds since the epoch. The fake clock starts here and fixture entry i lies i seconds
// later.
constexpr qint64 kBaseTs = 1'709'949'600'000;
// Limit for the whole excerpt in UTF-8 bytes, counting the device line and all line breaks.
constexpr qsizetype kMaxBytes = 32'768;

QString collect(const QString &appVersion = QStringLiteral("1.2.3"))
{
    // waitFor blocks until the coroutine ends, so the tests can treat the collector as a plain
    // function.
    return QCoro::waitFor(FeedbackLogCollector::collect(appVersion));
}

// The excerpt's lines, without the empty piece after the final line break.
QStringList excerptLines(const QString &excerpt)
{
    QStringList lines = excerpt.split(QLatin1Char('\n'));
    // "a\nb\n" splits into "a", "b" and "". Only one empty piece is dropped, so a doubled final
    // break would still show as an extra line. An empty excerpt gives an empty list, which at(0)
    // can't be used on.
    if (!lines.isEmpty() && lines.constLast().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

OrderedJson parsed(const QString &line)
{
    // A line that yields no value becomes JSON null here.
    return parseJson(line.toUtf8()).value_or(OrderedJson());
}

// Chronological fixture entries: entry i has ts kBaseTs + i seconds and message "m<i>";
// an empty type leaves the key out.
std::vector<OrderedJson> entriesOfTypes(const QStringList &types)
{
    std::vector<OrderedJson> entries;
    for (qsizetype i = 0; i < types.size(); ++i) {
        OrderedJson entry = OrderedJson::object();
        // Keys go in as ts, type, message. Tests that compare dumped text rely on the collector
        // keeping that order.
        entry["ts"] = kBaseTs + i * 1000;
        if (!types.at(i).isEmpty()) {
            entry["type"] = toStd(types.at(i));
        }
        entry["message"] = "m" + std::to_string(i);
        entries.push_back(std::move(entry));
    }
    return entries;
}

QByteArray jsonLines(const std::vector<OrderedJson> &entries)
{
    QByteArray text;
    for (const OrderedJson &entry : entries) {
        text += dumpJson(entry) + '\n';
    }
    return text;
}

// Measures the excerpt as it was before splitting: the limit is in bytes, not UTF-16 units, and
// each line gets back the break that the split removed. "ab" and "é" count 3 + 3 = 6.
qsizetype excerptBytes(const QStringList &lines)
{
    qsizetype size = 0;
    for (const QString &line : lines) {
        size += line.toUtf8().size() + 1;
    }
    return size;
}

// The test's own version of the collector's ranking. An empty type, "debug" and "behavior" all
// land in "others".
QString groupOf(const QString &type)
{
    if (type == QLatin1String("error") || type == QLatin1String("crash")) {
        return QStringLiteral("errors");
    }
    return type == QLatin1String("warn") ? QStringLiteral("warnings") : QStringLiteral("others");
}

} // namespace

class FeedbackLogCollectorTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_root;
    // UnifiedLog holds this as a raw pointer, so it must live until cleanup() has given the log
    // another clock.
    std::unique_ptr<FakeClock> m_clock;
    QString m_logsDir;

    // Opening for writing truncates, so a second call with the same name replaces the file. The
    // file is closed on return, which puts the content on disk before the collector reads it.
    void writeLog(const QString &name, const QByteArray &content)
    {
        QFile file(m_logsDir + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

private Q_SLOTS:
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        m_clock = std::make_unique<FakeClock>(kBaseTs);
        UnifiedLog::configure(DataFolders::underRoot(m_root->path()), m_clock.get());
        QCoro::waitFor(UnifiedLog::init());
        // Pending writes must reach the disk before the files are deleted below, or a late one
        // could bring a daily file back and mix into the fixtures.
        QVERIFY(UnifiedLog::flushBlocking(5000));
        m_logsDir = UnifiedLog::logDirPath().value_or(QString());
        // The fixtures below are the only daily files.
        QDir logs(m_logsDir);
        for (const QString &name : logs.entryList(QDir::Files)) {
            QVERIFY(logs.remove(name));
        }
    }

    void cleanup()
    {
        // Comes first because the log still points at the fake clock and the temporary folder that
        // the next two lines destroy.
        UnifiedLog::configure(DataFolders(), &Clock::system());
        m_clock.reset();
        m_root.reset();
    }

    void nothingToSendGivesEmptyText_data()
    {
        // A valid error entry, so the first two rows come out empty because of the file name
        // alone.
        const QByteArray entry = R"({"ts":1,"type":"error","message":"real"})"
                                 "\n";
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("no daily file") << QStringLiteral("notes.txt") << entry;
        // Seven digits where a daily file name has eight.
        QTest::newRow("date too short") << QStringLiteral("local-2024030.jsonl") << entry;
        // Blank lines, an empty object, an array, broken JSON and a bare string: none counts as an
        // entry, and without entries there is no device line either.
        QTest::newRow("only unusable lines")
            << QStringLiteral("local-20240309.jsonl") << QByteArray("\n   \n{}\n[1,2]\noops\n\"text\"\n");
        // The first line is valid, yet the one bad byte in the second makes the whole file yield
        // nothing.
        QTest::newRow("not UTF-8") << QStringLiteral("local-20240309.jsonl")
                                   << entry + QByteArray("{\"message\":\"bad \xff byte\"}\n");
    }
    void nothingToSendGivesEmptyText()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, content);
        writeLog(fileName, content);
        QCOMPARE(collect(), QString());
    }

    void nothingToSendWithoutALogFolder()
    {
        // An error entry would be sent if the folder were known, so the empty result comes from
        // the reconfiguration below.
        writeLog(QStringLiteral("local-20240309.jsonl"), jsonLines(entriesOfTypes({QStringLiteral("error")})));
        UnifiedLog::configure(DataFolders::underRoot(m_root->path()), m_clock.get()); // forgets the folder
        QCOMPARE(collect(), QString());
    }

    void deviceLineDescribesTheApp_data()
    {
        QTest::addColumn<QString>("appVersion");
        QTest::addColumn<QString>("message");
        QTest::newRow("with version") << QStringLiteral("1.2.3")
                                      << QStringLiteral("platform=") + platformName()
                                             + QStringLiteral(" app=1.2.3 os=") + osVersionText();
        // An empty version drops the whole " app=" part instead of leaving a key without a value.
        QTest::newRow("empty version") << QString()
                                       << QStringLiteral("platform=") + platformName() + QStringLiteral(" os=")
                                              + osVersionText();
    }
    void deviceLineDescribesTheApp()
    {
        QFETCH(QString, appVersion);
        QFETCH(QString, message);
        // One entry is needed, since the collector returns no device line on its own.
        writeLog(QStringLiteral("local-20240309.jsonl"), jsonLines(entriesOfTypes({QStringLiteral("debug")})));
        const QString excerpt = collect(appVersion);
        QVERIFY(excerpt.endsWith(QStringLiteral("}\n")));
        const QStringList lines = excerptLines(excerpt);
        QCOMPARE(lines.size(), 2);
        const OrderedJson device = parsed(lines.at(0));
        std::vector<std::string> keys;
        for (const auto &[key, value] : device.items()) {
            keys.push_back(key);
        }
        // Compares the order of the keys as well as their names. The extra parentheses keep the
        // commas in the braces from splitting the macro's arguments.
        QCOMPARE(keys, (std::vector<std::string>{"ts", "type", "tag", "message"}));
        QVERIFY(device.at("ts").is_number_integer());
        QCOMPARE(jsonText(device, "type"), QStringLiteral("info"));
        QCOMPARE(jsonText(device, "tag"), QStringLiteral("device"));
        QCOMPARE(jsonText(device, "message"), message);
    }

    void readsOnlyTheTwoNewestFiles()
    {
        // The oldest file holds the sole error, which would outrank the debug lines if it were
        // read, so its absence shows that the file was left out.
        writeLog(QStringLiteral("local-20240307.jsonl"), R"({"ts":1,"type":"error","message":"oldest day"})"
                                                         "\n");
        writeLog(QStringLiteral("local-20240308.jsonl"), R"({"ts":2,"type":"debug","message":"day before"})"
                                                         "\n");
        writeLog(QStringLiteral("local-20240309.jsonl"), R"({"ts":3,"type":"debug","message":"today"})"
                                                         "\n");
        const QStringList lines = excerptLines(collect());
        QCOMPARE(lines.mid(1), (QStringList{QStringLiteral(R"({"ts":2,"type":"debug","message":"day before"})"),
                                            QStringLiteral(R"({"ts":3,"type":"debug","message":"today"})")}));
    }

    void picksErrorsThenWarningsThenTheRest_data()
    {
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<int>("errors");
        QTest::addColumn<int>("warnings");
        QTest::addColumn<int>("others");

        // The expected counts follow one scheme: up to 15 errors, up to 10 warnings, then others
        // until 40 lines are reached, then further errors. Here 15 errors and 25 further ones make
        // 40.
        QTest::newRow("200 errors") << QStringList(200, QStringLiteral("error")) << 40 << 0 << 0;

        QStringList mixed;
        for (int i = 0; i < 140; ++i) {
            // 140 entries in cycles of seven give 20 errors, 20 warnings and 100 others. The
            // quotas take 15 + 10, and others fill the last 15 places before any further error is
            // considered.
            mixed.append(i % 7 == 0   ? QStringLiteral("error")
                         : i % 7 == 1 ? QStringLiteral("warn")
                                      : QStringLiteral("debug"));
        }
        QTest::newRow("20 errors, 20 warnings, 100 others") << mixed << 15 << 10 << 15;

        QStringList fewErrors(55, QStringLiteral("behavior"));
        // Errors sit at 0, 11, 22, 33 and 44. All five are taken although newer entries surround
        // them, and others fill the remaining 35 places.
        for (int i = 0; i < 55; i += 11) {
            fewErrors[i] = QStringLiteral("error");
        }
        QTest::newRow("5 errors, 50 others") << fewErrors << 5 << 0 << 35;

        // Crashes count as errors and a missing type as "other"; errors beyond
        // their quota come last, after the few warnings and others.
        QStringList errorHeavy = QStringList(30, QStringLiteral("crash")) + QStringList(30, QStringLiteral("error"));
        // 15 errors, 3 warnings and 2 untyped entries make 20, so 20 more errors fill up to 40,
        // giving 35 in all.
        errorHeavy += QStringList{QStringLiteral("warn"), QString(), QStringLiteral("warn"), QString(),
                                  QStringLiteral("warn")};
        QTest::newRow("60 errors, 3 warnings, 2 untyped") << errorHeavy << 35 << 3 << 2;

        // Only the newest 160 entries are looked at.
        QTest::newRow("errors older than the newest 160")
            << QStringList(50, QStringLiteral("error")) + QStringList(160, QStringLiteral("debug")) << 0 << 0 << 40;
    }
    void picksErrorsThenWarningsThenTheRest()
    {
        QFETCH(QStringList, types);
        QFETCH(int, errors);
        QFETCH(int, warnings);
        QFETCH(int, others);
        writeLog(QStringLiteral("local-20240309.jsonl"), jsonLines(entriesOfTypes(types)));

        const QStringList lines = excerptLines(collect());
        std::map<QString, QList<int>> picked;
        QList<int> order;
        for (const QString &line : lines.mid(1)) {
            // "m12" gives 12, the position in types, from which the entry's group is looked up.
            const int index = jsonText(parsed(line), "message").mid(1).toInt();
            order.append(index);
            picked[groupOf(types.at(index))].append(index);
        }
        // Entries are picked group by group but must be sent in time order.
        QVERIFY(std::is_sorted(order.begin(), order.end()));

        // Each group gives its newest entries.
        const std::map<QString, int> expected{
            {QStringLiteral("errors"), errors}, {QStringLiteral("warnings"), warnings}, {QStringLiteral("others"), others}};
        for (const auto &[group, count] : expected) {
            QList<int> newest;
            // Walks back from the newest entry and prepends, so the list ends up ascending like
            // the picked one. For 10 warnings of the mixed row this gives 71, 78 and so on up to
            // 134.
            for (qsizetype i = types.size() - 1; i >= 0 && newest.size() < count; --i) {
                if (groupOf(types.at(i)) == group) {
                    newest.prepend(int(i));
                }
            }
            // Comparing exact indexes also catches repeated entries. A group without lines gets an
            // empty list from operator[], which matches a count of 0.
            QCOMPARE(picked[group], newest);
        }
    }

    void longStringsAreCut_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("sent");
        const QString ellipsis(QChar(0x2026));
        const QString face = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units
        QTest::newRow("1000 characters") << QString(1000, QLatin1Char('a')) << QString(300, QLatin1Char('a')) + ellipsis;
        QTest::newRow("exactly 300") << QString(300, QLatin1Char('a')) << QString(300, QLatin1Char('a'));
        // The pair takes units 299 and 300, so a cut after 300 units would leave half a character.
        // The whole pair goes, leaving 299 letters and the ellipsis.
        QTest::newRow("pair across the cut") << QString(299, QLatin1Char('a')) + face + QStringLiteral("bc")
                                             << QString(299, QLatin1Char('a')) + ellipsis;
    }
    void longStringsAreCut()
    {
        QFETCH(QString, value);
        QFETCH(QString, sent);
        const std::string nested(1000, 'n');
        OrderedJson entry{{"ts", 1}, {"message", toStd(value)}, {"type", "error"}, {"ctx", {{"text", nested}}}};
        writeLog(QStringLiteral("local-20240309.jsonl"), jsonLines({entry}));

        // Only the top-level message changes. The 1000 characters nested in ctx must come back
        // whole, and the keys in the order they were written.
        entry["message"] = toStd(sent);
        QCOMPARE(excerptLines(collect()).at(1).toUtf8(), dumpJson(entry));
    }

    void oversizedExcerptDropsOldestEntriesFirst_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("blobBytes");
        // 41 is one more than the 40-line cap, but each line exceeds 1000 bytes, so at most 32
        // could fit and the byte limit decides.
        QTest::newRow("41 lines of 1 KiB") << 41 << 1000;
        // The entry can't fit at all, so the device line is sent alone.
        QTest::newRow("one entry over the limit") << 1 << 40'000;
    }
    void oversizedExcerptDropsOldestEntriesFirst()
    {
        QFETCH(int, count);
        QFETCH(int, blobBytes);
        // Nested strings are never cut, so each line keeps its size.
        std::vector<OrderedJson> entries = entriesOfTypes(QStringList(count, QStringLiteral("debug")));
        for (OrderedJson &entry : entries) {
            entry["data"] = {{"blob", std::string(size_t(blobBytes), 'x')}};
        }
        writeLog(QStringLiteral("local-20240309.jsonl"), jsonLines(entries));

        const QStringList lines = excerptLines(collect());
        QVERIFY(excerptBytes(lines) <= kMaxBytes);
        QCOMPARE(jsonText(parsed(lines.at(0)), "tag"), QStringLiteral("device"));
        const qsizetype kept = lines.size() - 1;
        for (qsizetype i = 0; i < kept; ++i) {
            QCOMPARE(lines.at(i + 1).toUtf8(), dumpJson(entries.at(entries.size() - kept + i)));
        }
        // The newest entry that was dropped would not have fitted.
        const QByteArray dropped = dumpJson(entries.at(entries.size() - kept - 1));
        // The extra 1 is the dropped line's break. This needs at least one dropped entry, which
        // both rows provide.
        QVERIFY(excerptBytes(lines) + dropped.size() + 1 > kMaxBytes);
    }

    void textTimesSortAsZero()
    {
        // b, d and e have no numeric time and sort as 0. 3000.9 counts as 3000, so c ties with f
        // and stays ahead of it; a comes last with 5000.
        writeLog(QStringLiteral("local-20240309.jsonl"), R"({"ts":5000,"message":"a"})"
                                                         "\n"
                                                         R"({"ts":"later","message":"b"})"
                                                         "\n"
                                                         R"({"ts":3000.9,"message":"c"})"
                                                         "\n"
                                                         R"({"ts":"x","message":"d"})"
                                                         "\n"
                                                         R"({"message":"e"})"
                                                         "\n"
                                                         R"({"ts":3000,"message":"f"})"
                                                         "\n");
        QStringList messages;
        for (const QString &line : excerptLines(collect()).mid(1)) {
            messages.append(jsonText(parsed(line), "message"));
        }
        // Equal times keep the order of the file.
        QCOMPARE(messages, (QStringList{QStringLiteral("b"), QStringLiteral("d"), QStringLiteral("e"),
                                        QStringLiteral("c"), QStringLiteral("f"), QStringLiteral("a")}));
    }
};

// The .moc include below is needed because a class with Q_OBJECT is defined in this .cpp and not
// in a header.
WRENLY_TEST(FeedbackLogCollectorTest)
#include "feedback_log_collector_test.moc"
