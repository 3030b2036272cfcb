/*
 * Exercises the preferences store against real files: typed values, key order, change signals,
 * background writes, damaged files, failed writes and a process killed while writing. Setters
 * update the cache at once and return a task that ends with the result of the write, so tests
 * either wait for tasks, flush, or let the destructor write what is left. For the kill test this
 * executable starts itself again as a helper, and both sides build the expected document with the
 * same functions.
 */
#include "test_registry.h"

#include "log/unified_log.h"
#include "platform/preferences.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>

using namespace morvik;

namespace {

// Returns empty bytes when the file cannot be opened, so a missing file and an empty one look
// alike to the caller.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

// The file is closed when the function returns, so a caller can let Preferences load it straight
// away.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The kill test's writer stores one document per step; each is large enough
// that a kill often lands in the middle of writing it.
constexpr qint64 kStepsPerRun = 1'000'000;

// The whole state follows from the step number: step 27 gives 27 % 26 = 1 and so two mebibytes of
// 'b'. A reader can therefore rebuild it from the step alone and notice when parts of two steps
// are mixed.
OrderedJson writerState(qint64 step)
{
    const auto fill = char('a' + step % 26);
    return OrderedJson{{"step", step}, {"blob", std::string(2 * 1024 * 1024, fill)}};
}

// The keys stand in the order in which the writer first sets them, which matters because the JSON
// type keeps that order.
OrderedJson writerDocument(qint64 step)
{
    return OrderedJson{{"标题", "书架"}, {"state", writerState(step)}};
}

// argv: <helper name> <preferences file> <run number>. Changes the state as
// fast as it can, letting finished writes be collected between changes, and
// says "writing" once the first of its documents is on disk.
int prefsWriter(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[2]);
    // The helper is a process of its own, so it needs its own log setup; its folder goes next to
    // the preferences file.
    UnifiedLog::configure(DataFolders::underRoot(QFileInfo(path).absolutePath() + QStringLiteral("/log")));
    Preferences prefs(path);
    // Each run gets its own range of steps: run 3 starts at 3,000,000. Dividing a step by
    // kStepsPerRun gives the run back as long as a run makes fewer than a million steps.
    const qint64 firstStep = QByteArray(argv[3]).toLongLong() * kStepsPerRun;
    QCoro::waitFor(prefs.setString(QStringLiteral("标题"), QStringLiteral("书架")));
    // Waiting here guarantees that a document of this run is on disk before the parent is told it
    // may kill.
    QCoro::waitFor(prefs.setJson(QStringLiteral("state"), writerState(firstStep)));
    std::fputs("writing\n", stdout);
    // Output to a pipe is buffered in full, so without the flush the parent would wait for a line
    // that never arrives.
    std::fflush(stdout);
    // There is no end condition; the parent ends the process by killing it.
    for (qint64 step = firstStep + 1;; ++step) {
        // The task is not awaited, so new changes arrive while earlier writes are still under way.
        prefs.setJson(QStringLiteral("state"), writerState(step));
        QCoreApplication::processEvents();
    }
}

} // namespace

// The name must match the first argument that the kill test passes to this executable.
WRENLY_TEST_HELPER("prefs-writer", prefsWriter)

class PreferencesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_logRoot.isValid());
        // Warnings go to a log of this test's own, not into the user's folders.
        UnifiedLog::configure(DataFolders::underRoot(m_logRoot.path()));
        // The log has to be ready before the tests run, since one of them reads its warnings back.
        QCoro::waitFor(UnifiedLog::init());
    }

    void cleanupTestCase()
    {
        // Points the log away from m_logRoot, whose folder is deleted together with this object.
        UnifiedLog::configure(DataFolders());
    }

    void valuesKeepTheirTypesAcrossReload()
    {
        QTemporaryDir dir;
        // The folder does not exist yet: the first write creates it.
        const QString path = dir.filePath(QStringLiteral("config/wrenly/prefs.json"));
        // This is 2^53 + 1, the first whole number a double cannot hold; a detour through double
        // would give ...992.
        const qint64 beyondDoublePrecision = 9007199254740993;
        const QString title = QStringLiteral("红楼梦 \"第一回\"");
        const OrderedJson layout = {{"columns", 2}, {"margins", {1.5, 2}}, {"theme", nullptr}};
        {
            // The scope destroys this object before a second one loads the file, so the values
            // below come from disk and not from the cache.
            Preferences prefs(path);
            QVERIFY(prefs.keys().isEmpty());
            QVERIFY(QCoro::waitFor(prefs.setBool(QStringLiteral("reader/night.mode"), true)));
            QVERIFY(QCoro::waitFor(prefs.setInt(QStringLiteral("book.42/page"), beyondDoublePrecision)));
            QVERIFY(QCoro::waitFor(prefs.setDouble(QStringLiteral("字号"), 1.0)));
            QVERIFY(QCoro::waitFor(prefs.setString(QStringLiteral("书名"), title)));
            QVERIFY(QCoro::waitFor(prefs.setStringList(QStringLiteral("recent"),
                                                       {QStringLiteral("甲.epub"), QString()})));
            QVERIFY(QCoro::waitFor(prefs.setStringList(QStringLiteral("none"), {})));
            QVERIFY(QCoro::waitFor(prefs.setJson(QStringLiteral("layout"), layout)));
        }
        const QByteArray text = readFile(path);
        // The decimal form has to survive in the file, or the value would be read back as an
        // integer.
        QVERIFY2(text.contains("\"字号\":1.0"), text.constData());
        QVERIFY2(text.contains("\"book.42/page\":9007199254740993"), text.constData());

        Preferences prefs(path);
        QCOMPARE(prefs.getBool(QStringLiteral("reader/night.mode")), std::optional<bool>(true));
        QCOMPARE(prefs.getInt(QStringLiteral("book.42/page")), std::optional<qint64>(beyondDoublePrecision));
        QCOMPARE(prefs.getDouble(QStringLiteral("字号")), std::optional<double>(1.0));
        QCOMPARE(prefs.getString(QStringLiteral("书名")), std::optional<QString>(title));
        QCOMPARE(prefs.getStringList(QStringLiteral("recent")),
                 std::optional<QStringList>(QStringList{QStringLiteral("甲.epub"), QString()}));
        // A stored empty list is a value and must differ from a missing key, which gives nullopt.
        QCOMPARE(prefs.getStringList(QStringLiteral("none")), std::optional<QStringList>(QStringList{}));
        QCOMPARE(prefs.getJson(QStringLiteral("layout")), std::optional<OrderedJson>(layout));
        // Keys are opaque: no grouping by "/" or "." and no partial matches.
        QVERIFY(!prefs.contains(QStringLiteral("reader")));
        // "book.42/page" is stored, but its front part is not a key.
        QVERIFY(!prefs.contains(QStringLiteral("book.42")));
        QVERIFY(!prefs.contains(QStringLiteral("missing")));
        QCOMPARE(prefs.getBool(QStringLiteral("missing")), std::nullopt);
    }

    void gettersRejectOtherTypes()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prefs.json"));
        // The huge number is 2^64 - 1, which fits an unsigned 64-bit integer but not a qint64.
        QVERIFY(writeFile(path, R"({"int":3,"double":3.0,"huge":18446744073709551615,"text":"1",)"
                                R"("flag":true,"mixed":["a",1],"object":{"a":"b"}})"));
        Preferences prefs(path);
        QCOMPARE(prefs.getInt(QStringLiteral("int")), std::optional<qint64>(3));
        // An integer may be read as a double, but the next check shows that 3.0 is not accepted as
        // an integer.
        QCOMPARE(prefs.getDouble(QStringLiteral("int")), std::optional<double>(3.0));
        QCOMPARE(prefs.getInt(QStringLiteral("double")), std::nullopt);
        QCOMPARE(prefs.getInt(QStringLiteral("huge")), std::nullopt);
        QCOMPARE(prefs.getInt(QStringLiteral("text")), std::nullopt);
        QCOMPARE(prefs.getInt(QStringLiteral("flag")), std::nullopt);
        QCOMPARE(prefs.getBool(QStringLiteral("int")), std::nullopt);
        QCOMPARE(prefs.getString(QStringLiteral("int")), std::nullopt);
        QCOMPARE(prefs.getDouble(QStringLiteral("text")), std::nullopt);
        // One element that is not a string rejects the whole list; it is not shortened to the
        // strings.
        QCOMPARE(prefs.getStringList(QStringLiteral("mixed")), std::nullopt);
        QCOMPARE(prefs.getStringList(QStringLiteral("object")), std::nullopt);
        // The JSON getter takes a value of mixed types that the list getter refused.
        QCOMPARE(prefs.getJson(QStringLiteral("mixed")), std::optional<OrderedJson>(OrderedJson::array({"a", 1})));
    }

    void keyOrderAndChangeSignals()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prefs.json"));
        Preferences prefs(path);
        QSignalSpy changed(&prefs, &Preferences::changed);
        // The tasks of these setters are dropped; the flush below waits until their changes are
        // written.
        prefs.setInt(QStringLiteral("z"), 1);
        prefs.setInt(QStringLiteral("a"), 2);
        prefs.setInt(QStringLiteral("m"), 0);
        prefs.setInt(QStringLiteral("中"), 4);
        // Overwriting keeps a key's place; removing and adding it again moves it last.
        prefs.setInt(QStringLiteral("a"), 5);
        prefs.remove(QStringLiteral("m"));
        // Removing an absent key sends no signal, so this name is missing from the expected list.
        prefs.remove(QStringLiteral("never-set"));
        prefs.setInt(QStringLiteral("m"), 3);
        QVERIFY(QCoro::waitFor(prefs.flush()));

        QCOMPARE(prefs.keys(), QStringList({QStringLiteral("z"), QStringLiteral("a"), QStringLiteral("中"),
                                            QStringLiteral("m")}));
        QCOMPARE(readFile(path), QByteArray(R"({"z":1,"a":5,"中":4,"m":3})"));
        QCOMPARE(Preferences(path).keys(), prefs.keys());
        QStringList signalled;
        for (const QList<QVariant> &args : changed) {
            signalled.append(args.at(0).toString());
        }
        // One signal for each real change, in call order: four new keys, the overwritten a, then m
        // removed and m added again.
        QCOMPARE(signalled, QStringList({QStringLiteral("z"), QStringLiteral("a"), QStringLiteral("m"),
                                         QStringLiteral("中"), QStringLiteral("a"), QStringLiteral("m"),
                                         QStringLiteral("m")}));

        changed.clear();
        QVERIFY(QCoro::waitFor(prefs.clear()));
        // Clearing sends one signal with an empty key, however many keys were held.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(0).toString(), QString());
        QVERIFY(prefs.keys().isEmpty());
        // The file stays as an empty object and is not deleted.
        QCOMPARE(readFile(path), QByteArray("{}"));
    }

    void rapidChangesEndWithTheLastValueOnDisk()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prefs.json"));
        Preferences prefs(path);
        // Keeps all 600 tasks so that the result of each change can be checked after the loop.
        std::vector<QCoro::Task<bool>> tasks;
        for (int i = 0; i < 300; ++i) {
            tasks.push_back(prefs.setInt(QStringLiteral("page"), i));
            tasks.push_back(prefs.setString(QStringLiteral("chapter"), QString::number(i)));
            // The cache answers at once, long before any write finished.
            QCOMPARE(prefs.getInt(QStringLiteral("page")), std::optional<qint64>(i));
        }
        for (auto &task : tasks) {
            // Every task must report success, also those whose value was soon overtaken by a newer
            // one.
            QVERIFY(QCoro::waitFor(task));
        }
        // Both keys must end at 299; a late write with older content would show up here.
        QCOMPARE(readFile(path), QByteArray(R"({"page":299,"chapter":"299"})"));
    }

    void flushBlockingAndDestructionWriteWithoutAnEventLoop()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prefs.json"));
        {
            Preferences prefs(path);
            for (int i = 0; i < 50; ++i) {
                prefs.setInt(QStringLiteral("page"), i);
            }
            // Nothing runs an event loop here, so the write has to finish inside the blocking
            // call. The limit is ten seconds.
            QVERIFY(prefs.flushBlocking(10000));
            QCOMPARE(readFile(path), QByteArray(R"({"page":49})"));
            // Left unwritten on purpose of the check after the scope: only the destructor can
            // still bring it to disk.
            prefs.setBool(QStringLiteral("last"), true);
        }
        QCOMPARE(readFile(path), QByteArray(R"({"page":49,"last":true})"));
    }

    void undecodableFileIsSetAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not json") << QByteArray("page=3");
        QTest::newRow("cut short") << QByteArray(R"({"page":3,"font":)");
        // This row and the next are valid JSON, but the top level has to be an object.
        QTest::newRow("array") << QByteArray("[1,2]");
        QTest::newRow("string") << QByteArray(R"("page")");
        QTest::newRow("empty") << QByteArray();
    }

    void undecodableFileIsSetAside()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prefs.json"));
        QVERIFY(writeFile(path, content));
        Preferences prefs(path);
        QVERIFY(prefs.keys().isEmpty());
        // Loading already moves the bad file away, before anything is written.
        QVERIFY(!QFile::exists(path));
        // Writes a new file under the old name, which must leave the moved content untouched.
        QVERIFY(QCoro::waitFor(prefs.setInt(QStringLiteral("page"), 1)));

        const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("prefs.json.corrupt-*")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        bool isNumber = false;
        // What follows the prefix has to parse as a whole number.
        aside.first().mid(QStringLiteral("prefs.json.corrupt-").size()).toLongLong(&isNumber);
        QVERIFY2(isNumber, qPrintable(aside.first()));
        QCOMPARE(readFile(dir.filePath(aside.first())), content);
        QCOMPARE(readFile(path), QByteArray(R"({"page":1})"));

        const std::vector<OrderedJson> entries = QCoro::waitFor(UnifiedLog::readRecent());
        // The log is shared by all rows and tests of this class, so the entry is searched for by
        // the name of the moved file.
        QVERIFY(std::any_of(entries.begin(), entries.end(), [&](const OrderedJson &entry) {
            return jsonText(entry, "tag") == QLatin1String("Preferences")
                && jsonText(entry, "level") == QLatin1String("warn")
                && jsonText(entry, "message").contains(aside.first());
        }));
    }

    void failedWriteKeepsTheCacheAndRetries()
    {
        QTemporaryDir dir;
        // A file where the folder should be makes every write fail, even for root.
        const QString blocker = dir.filePath(QStringLiteral("folder"));
        QVERIFY(writeFile(blocker, "not a folder"));
        const QString path = blocker + QStringLiteral("/prefs.json");
        Preferences prefs(path);

        // The task reports the failed write, yet the next line shows that the cache keeps the new
        // value.
        QVERIFY(!QCoro::waitFor(prefs.setString(QStringLiteral("theme"), QStringLiteral("暗色"))));
        QCOMPARE(prefs.getString(QStringLiteral("theme")), std::optional<QString>(QStringLiteral("暗色")));
        // The change is still pending, so a flush tries again and fails again instead of reporting
        // success for having nothing to do.
        QVERIFY(!QCoro::waitFor(prefs.flush()));
        QVERIFY(!prefs.flushBlocking(10000));

        // With the file gone, the folder can be created under the same name and the pending change
        // can be written without setting it again.
        QVERIFY(QFile::remove(blocker));
        QVERIFY(QCoro::waitFor(prefs.flush()));
        QCOMPARE(readFile(path), QByteArray(R"({"theme":"暗色"})"));
        QVERIFY(QCoro::waitFor(prefs.setInt(QStringLiteral("page"), 7)));
        QCOMPARE(readFile(path), QByteArray(R"({"theme":"暗色","page":7})"));
    }

    void killedWriterLeavesACompleteDocument()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prefs.json"));
        // The delays spread the kills from right after the first document to 200 ms into the
        // rewriting, to hit different moments of a write.
        const int delaysMs[] = {0, 1, 2, 4, 7, 11, 16, 25, 40, 60, 90, 140, 200};
        // The runs share one path, so each writer after the first starts from what its killed
        // predecessor left behind.
        for (int run = 0; run < int(std::size(delaysMs)); ++run) {
            QProcess writer;
            writer.start(QCoreApplication::applicationFilePath(),
                         {QStringLiteral("prefs-writer"), path, QString::number(run)});
            QVERIFY2(writer.waitForStarted(), qPrintable(writer.errorString()));
            // Output can arrive in pieces, so this waits until a whole line is there and not just
            // some bytes.
            while (!writer.canReadLine()) {
                QVERIFY2(writer.waitForReadyRead(30000), "the writer never reported its first write");
            }
            QCOMPARE(writer.readLine(), QByteArray("writing\n"));
            QThread::msleep(delaysMs[run]);
            // Ends the process at once, so neither its destructors nor a last flush can tidy up.
            writer.kill();
            QVERIFY(writer.waitForFinished(30000));
            // Confirms that the writer was still running when killed and had not left by itself.
            QCOMPARE(writer.exitStatus(), QProcess::CrashExit);

            const std::optional<OrderedJson> document = parseJson(readFile(path));
            // The file must parse after the kill; half a document would fail here.
            QVERIFY2(document && document->is_object(), qPrintable(QStringLiteral("torn after run %1").arg(run)));
            const auto state = document->find("state");
            QVERIFY(state != document->end() && state->is_object());
            const qint64 step = state->value("step", qint64(-1));
            // Each run has stored its own first step before the kill, so a step from an earlier
            // run would mean a lost write.
            QCOMPARE(step / kStepsPerRun, qint64(run));
            // Rebuilds the document from its step and compares all of it, which catches a file
            // that parses but joins two states.
            QVERIFY2(*document == writerDocument(step),
                     qPrintable(QStringLiteral("mixed document, step %1").arg(step)));
        }
    }

private:
    // Holds the log folder for the life of the test object and deletes it at the end.
    QTemporaryDir m_logRoot;
};

WRENLY_TEST(PreferencesTest)
#include "preferences_test.moc"
