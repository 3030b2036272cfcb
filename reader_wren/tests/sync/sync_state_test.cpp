/*
 * Exercises the store that keeps the sync state as one JSON document with tables of entries for
 * books, highlights and sessions, plus the time texts it stamps and a document writer. Tests that
 * touch the store build a sandbox, often set its clock, wait for each change as a coroutine, then
 * look at the entry through readTable or at the bytes on disk. Tests about existing content write
 * the file or preference first and construct the store afterwards, since the store has to find
 * that content there. Data-driven tests share one body per group of rows.
 */
#include "test_registry.h"

#include "sync_test_support.h"

#include "features/agent/sync/document_file_writer.h"
#include "features/agent/sync/sync_time.h"

#include <QDir>
#include <QFile>

using namespace wren;
using namespace wren::testing;
using morvik::OrderedJson;

namespace {

const QString kSha = QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");

// A file that cannot be opened gives an empty array, so a missing file and an empty one look the
// same here. Comparisons against non-empty text then simply fail.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The folder is made first because QFile does not create missing directories. The file closes when
// the function returns, so a store constructed afterwards reads the full text.
void writeStateFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name without that ending. The two must keep matching names and column types,
// since QFETCH looks the columns up by name.
class SyncStateTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The fraction has three digits when the microseconds are a multiple of 1000 and six
    // otherwise: 120'000 gives .120, while 120'553 gives .120553.
    void timeTextHasMicrosecondsOnlyWhenNotZero_data()
    {
        QTest::addColumn<qint64>("micros");
        QTest::addColumn<QString>("text");
        // The LL suffix makes the multiplication 64-bit. The seconds would fit an int, but their
        // product with a million would not.
        const qint64 base = 1741439265LL * 1'000'000; // 2025-03-08T13:07:45Z
        QTest::newRow("whole second") << base << "2025-03-08T13:07:45.000Z";
        QTest::newRow("milliseconds") << base + 120'000 << "2025-03-08T13:07:45.120Z";
        QTest::newRow("microseconds") << base + 120'553 << "2025-03-08T13:07:45.120553Z";
        // The fraction is padded with leading zeros, so 1 becomes 000001.
        QTest::newRow("one microsecond") << base + 1 << "2025-03-08T13:07:45.000001Z";
        // A negative value has to round down to the earlier second: -1 is second -1 plus 999999
        // microseconds. Truncating towards zero would leave a negative fraction. The cast makes
        // the value match the qint64 column.
        QTest::newRow("before the epoch") << qint64(-1) << "1969-12-31T23:59:59.999999Z";
    }
    void timeTextHasMicrosecondsOnlyWhenNotZero()
    {
        QFETCH(qint64, micros);
        QFETCH(QString, text);
        QCOMPARE(syncTimeText(micros), text);
    }

    void isoTimesOfTheEnginesParse()
    {
        // The text has six fraction digits, but QTime holds milliseconds, so .120553 compares
        // equal to 120 ms.
        const auto withMicros = parseIsoDateTime(QStringLiteral("2025-03-08T21:07:45.120553"));
        QVERIFY(withMicros);
        QCOMPARE(*withMicros, QDateTime(QDate(2025, 3, 8), QTime(21, 7, 45, 120)));
        QCOMPARE(parseIsoDateTime(QStringLiteral("2025-03-08T21:07:45.120")),
                 QDateTime(QDate(2025, 3, 8), QTime(21, 7, 45, 120)));
        QCOMPARE(parseIsoDateTime(QStringLiteral("2025-03-08T13:07:45.000Z")),
                 QDateTime(QDate(2025, 3, 8), QTime(21, 7, 45)));
        // Text that is no date and a month of 13 both give an empty result, not a nearby date.
        QVERIFY(!parseIsoDateTime(QStringLiteral("yesterday")));
        QVERIFY(!parseIsoDateTime(QStringLiteral("2025-13-08T21:07:45")));
    }

    // The document's bytes after a typical life of each kind of entry.
    void documentBytesAreStable()
    {
        SyncSandbox box;
        // The stamps end up in the compared bytes, so the clock has to stand still at a known
        // instant.
        box.clock.setNowMs(1741439265120); // 2025-03-08T13:07:45.120Z
        SyncStateStore &state = *box.state;
        QCoro::waitFor(state.markLocalChange(SyncTable::books, QStringLiteral("b1")));
        // A first local change gives revision 1. The upload that follows reports the same
        // revision, so b2 ends synced while b1 stays pending.
        QCoro::waitFor(state.markLocalChange(SyncTable::books, QStringLiteral("b2")));
        QCoro::waitFor(state.markUploaded(SyncTable::books, QStringLiteral("b2"), QStringLiteral("\"e-2\""), 1));
        QCoro::waitFor(state.recordFileMeta(QStringLiteral("b2"), kSha, 1048576));
        // The 0.5 also fixes how a fractional number is written inside the stored image.
        QCoro::waitFor(state.recordTombstone(SyncTable::highlights, QStringLiteral("h1"),
                                             OrderedJson{{"id", "h1"}, {"bookId", "b9"}, {"percentage", 0.5}}));
        QCoro::waitFor(state.markOrphan(QStringLiteral("h2"), QStringLiteral("e-h2"), 4,
                                        QStringLiteral("2025-03-01T00:00:00.000Z"),
                                        OrderedJson{{"id", "h2"}, {"bookId", "b7"}}));
        // No etag is passed and none was stored before, and the stamp carries microseconds, so the
        // document covers both of these forms.
        QCoro::waitFor(state.markSynced(SyncTable::sessions, QStringLiteral("s1"), std::nullopt, 2,
                                        QStringLiteral("2025-03-02T00:00:00.000123Z")));
        // The comparison reads the file and not the memory of the store, so the changes above must
        // have reached the disk first.
        QCoro::waitFor(state.flush());
        // The newline is added just for the golden comparison; the round trip below compares the
        // bytes without it.
        compareGolden(QStringLiteral("state_document.json"), fileBytes(state.filePath()) + '\n');

        // A second installation over the same file reads the same document.
        SyncStateStore again(*box.preferences, box.folders().appSupport(), box.clock);
        // Reading and encoding again must give identical bytes, which also requires the order of
        // the members to survive the round trip.
        QCOMPARE(again.encode(), fileBytes(state.filePath()));
        QCOMPARE(again.readTable(SyncTable::books).find(QStringLiteral("b2"))->fileSize, 1048576);
    }

    // An expected text that is empty stands for an entry that cannot be read; the other rows give
    // the entry as it is written back.
    void entriesReadWithTheirDefaults_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("empty object")
            << QByteArray("{}") << QByteArray(R"({"etag":null,"status":"pending","rev":0,"updatedAt":"","removed":false})");
        // The revision is truncated, not rounded: 2.9 becomes 2. A null status falls back to
        // pending just as an absent one does.
        QTest::newRow("null status")
            << QByteArray(R"({"status":null,"rev":2.9})")
            << QByteArray(R"({"etag":null,"status":"pending","rev":2,"updatedAt":"","removed":false})");
        // The optional members disappear when they are null, whereas an absent etag is written out
        // as null.
        QTest::newRow("nulls of the optional members")
            << QByteArray(R"({"etag":"e","wire":null,"fileSha256":null,"fileSize":null})")
            << QByteArray(R"({"etag":"e","status":"pending","rev":0,"updatedAt":"","removed":false})");
        QTest::newRow("file size truncated")
            << QByteArray(R"({"status":"synced","fileSize":12.7,"removed":true})")
            << QByteArray(R"({"etag":null,"status":"synced","rev":0,"updatedAt":"","removed":true,"fileSize":12})");
        // From here on a member has the wrong type. Unlike null, that is not replaced by a
        // default.
        QTest::newRow("rev as text") << QByteArray(R"({"rev":"3"})") << QByteArray();
        QTest::newRow("wire not an object") << QByteArray(R"({"wire":[1]})") << QByteArray();
        QTest::newRow("removed as text") << QByteArray(R"({"removed":"yes"})") << QByteArray();
        QTest::newRow("entry not an object") << QByteArray("7") << QByteArray();
    }
    void entriesReadWithTheirDefaults()
    {
        QFETCH(QByteArray, entry);
        QFETCH(QByteArray, expected);
        // The entry is spliced in as raw text under the id x, so "{}" becomes {"books":{"x":{}}}
        // and values that are no objects can be tried too.
        const SyncStateDocument document =
            SyncStateDocument::parse(QByteArray(R"({"books":{"x":)") + entry + QByteArray("}}"));
        if (expected.isEmpty()) {
            // One unreadable entry makes the whole table read as empty.
            QVERIFY(document.tableIsUnreadable(SyncTable::books));
            QVERIFY(document.table(SyncTable::books).isEmpty());
        } else {
            // The comparison is by bytes, so it also fixes the member order, with the optional
            // members after removed.
            QCOMPARE(morvik::dumpJson(document.table(SyncTable::books).find(QStringLiteral("x"))->toJson()), expected);
        }
    }

    void changesKeepWhatTheyDoNotName()
    {
        SyncSandbox box;
        SyncStateStore &state = *box.state;
        const QString id = QStringLiteral("b");
        // The second call names neither an etag nor a revision, so e1 and 5 must survive it.
        QCoro::waitFor(state.markSynced(SyncTable::books, id, QStringLiteral("e1"), 5, QStringLiteral("t")));
        QCoro::waitFor(state.markSynced(SyncTable::books, id, std::nullopt));
        QCOMPARE(state.readTable(SyncTable::books).find(id)->etag, QStringLiteral("e1"));
        QCOMPARE(state.readTable(SyncTable::books).find(id)->revision, 5);

        // Both steps count a revision: the synced 5 becomes 6 with the tombstone and 7 with the
        // change. A local change does not bring a removed record back, so removed stays set.
        QCoro::waitFor(state.recordTombstone(SyncTable::books, id, OrderedJson{{"id", "b"}}));
        QCoro::waitFor(state.markLocalChange(SyncTable::books, id));
        SyncStateEntry entry = *state.readTable(SyncTable::books).find(id);
        QVERIFY(entry.removed);
        QCOMPARE(entry.revision, 7);
        QCOMPARE(entry.status, SyncStateEntry::kPending);

        // An upload of revision 6 answers after the change to 7: the etag is
        // kept, the entry stays pending; an upload of 7 makes it synced.
        QCoro::waitFor(state.markUploaded(SyncTable::books, id, QStringLiteral("e2"), 6));
        // The entry held here is a copy, so it has to be read again after each change.
        entry = *state.readTable(SyncTable::books).find(id);
        QCOMPARE(entry.etag, QStringLiteral("e2"));
        QCOMPARE(entry.status, SyncStateEntry::kPending);
        QCoro::waitFor(state.markUploaded(SyncTable::books, id, QStringLiteral("e3"), 7));
        QCOMPARE(state.readTable(SyncTable::books).find(id)->status, SyncStateEntry::kSynced);

        // The orphan carries an etag, a revision and a wire image, so the clearing below can show
        // which of them it drops.
        QCoro::waitFor(state.markOrphan(QStringLiteral("h"), QStringLiteral("eh"), 2, QStringLiteral("t2"),
                                        OrderedJson{{"id", "h"}}));
        QCoro::waitFor(state.recordFileMeta(id, kSha, 10));
        // Clearing works on one table at a time, hence one call for the highlights and one for the
        // books.
        QCoro::waitFor(state.clearSyncState(SyncTable::highlights));
        QCoro::waitFor(state.clearSyncState(SyncTable::books));
        // The statuses stay: the next pass compares every record with the drive.
        const SyncStateEntry orphan = *state.readTable(SyncTable::highlights).find(QStringLiteral("h"));
        QCOMPARE(orphan.status, SyncStateEntry::kOrphan);
        QVERIFY(!orphan.etag);
        // The wire image must outlive the clearing, because it is the content of a highlight that
        // has no local row yet.
        QCOMPARE(*orphan.wire, (OrderedJson{{"id", "h"}}));
        QCOMPARE(orphan.revision, 2);
        const SyncStateEntry book = *state.readTable(SyncTable::books).find(id);
        // The file digest and size go together with the etag, while the deletion mark stays, so a
        // cleared book is not taken for a present one.
        QVERIFY(!book.fileSha256 && !book.fileSize && !book.etag);
        QVERIFY(book.removed);
    }

    // A change is stamped after every version of the record this device saw
    // and never behind its own clock: a device whose clock is behind still
    // orders its edit after the one it pulled.
    void stampsFollowWhatTheDeviceSaw_data()
    {
        QTest::addColumn<qint64>("clockMs");
        QTest::addColumn<QString>("seen");
        QTest::addColumn<bool>("tombstone");
        QTest::addColumn<QString>("stamp");
        const qint64 t = 1'741'439'265'120; // 2025-03-08T13:07:45.120Z
        QTest::newRow("clock ahead of the pulled version") << t << "2025-03-08T13:07:40.000Z" << false
                                                           << "2025-03-08T13:07:45.120Z";
        // The clock stands at 45.120 and the version seen at 50.120, so the stamp is the seen time
        // plus one millisecond, 50.121.
        QTest::newRow("clock 5 s behind") << t << "2025-03-08T13:07:50.120Z" << false << "2025-03-08T13:07:50.121Z";
        QTest::newRow("deletion, clock behind") << t << "2025-03-08T13:07:50.120Z" << true << "2025-03-08T13:07:50.121Z";
        // The next whole millisecond after 50.120999 is 50.121. It is only a microsecond later,
        // but it still sorts after the pulled version.
        QTest::newRow("pulled version with microseconds") << t << "2025-03-08T13:07:50.120999Z" << false
                                                          << "2025-03-08T13:07:50.121Z";
        // A stamp that does not parse sets no lower bound, so the clock alone decides.
        QTest::newRow("unreadable stamp") << t << "yesterday" << false << "2025-03-08T13:07:45.120Z";
    }
    void stampsFollowWhatTheDeviceSaw()
    {
        QFETCH(qint64, clockMs);
        QFETCH(QString, seen);
        QFETCH(bool, tombstone);
        QFETCH(QString, stamp);
        SyncSandbox box;
        box.clock.setNowMs(clockMs);
        SyncStateStore &state = *box.state;
        // The third argument is the etag, and the last one puts the seen time into the entry as if
        // a pull had stored it.
        QCoro::waitFor(state.markSynced(SyncTable::books, QStringLiteral("b"), QStringLiteral("e1"), 3, seen));
        if (tombstone) {
            QCoro::waitFor(state.recordTombstone(SyncTable::books, QStringLiteral("b"), OrderedJson{{"id", "b"}}));
        } else {
            QCoro::waitFor(state.markLocalChange(SyncTable::books, QStringLiteral("b")));
        }
        QCOMPARE(state.readTable(SyncTable::books).find(QStringLiteral("b"))->updatedAt, stamp);
    }

    void stampsNeverGoBackWithTheClock()
    {
        SyncSandbox box;
        SyncStateStore &state = *box.state;
        box.clock.setNowMs(1'741'439'265'120);
        QCoro::waitFor(state.markLocalChange(SyncTable::highlights, QStringLiteral("h")));
        const QString first = state.readTable(SyncTable::highlights).find(QStringLiteral("h"))->updatedAt;
        // The clock goes back 5.12 seconds, from 13:07:45.120 to 13:07:40.000.
        box.clock.setNowMs(1'741'439'260'000);
        QCoro::waitFor(state.markLocalChange(SyncTable::highlights, QStringLiteral("h")));
        QCoro::waitFor(state.markLocalChange(SyncTable::highlights, QStringLiteral("other")));
        // The same record needs a strictly later stamp. The other record is new and has no earlier
        // stamp of its own, so its lower bound must come from the rest of what the store has
        // stamped. With equally long fractions, the order of the texts is the order of the times.
        QVERIFY(state.readTable(SyncTable::highlights).find(QStringLiteral("h"))->updatedAt > first);
        QVERIFY(state.readTable(SyncTable::highlights).find(QStringLiteral("other"))->updatedAt >= first);
    }

    // A pull records its outcome only when no local change of the record came
    // while it applied the remote version; otherwise the local change stays
    // pending, stamped after the remote version, and keeps its etag.
    void aPullRecordsItsOutcomeOnlyOverNoLocalChange_data()
    {
        QTest::addColumn<bool>("changedMeanwhile");
        QTest::newRow("nothing changed meanwhile") << false;
        QTest::newRow("a local change came in between") << true;
    }
    void aPullRecordsItsOutcomeOnlyOverNoLocalChange()
    {
        QFETCH(bool, changedMeanwhile);
        SyncSandbox box;
        box.clock.setNowMs(1'741'439'265'120);
        SyncStateStore &state = *box.state;
        // This lies 4.88 seconds ahead of the clock, so a pending entry can be later than it only
        // if recording the pull raises the stamp.
        const QString remoteStamp = QStringLiteral("2025-03-08T13:07:50.000Z");
        for (const auto outcome : {SyncStateStore::PullOutcome::synced, SyncStateStore::PullOutcome::removed,
                                   SyncStateStore::PullOutcome::orphan}) {
            // Each outcome gets its own id, so an entry left by one round cannot influence the
            // next.
            const QString id = QStringLiteral("r%1").arg(int(outcome));
            QCoro::waitFor(state.markSynced(SyncTable::highlights, id, QStringLiteral("e1"), 3,
                                            QStringLiteral("2025-03-08T13:07:00.000Z")));
            // This must be read before the change below. recordPulled compares it with the present
            // value to notice a change that came in between.
            const quint64 checked = state.localChanges(SyncTable::highlights, id);
            if (changedMeanwhile) {
                QCoro::waitFor(state.markLocalChange(SyncTable::highlights, id));
            }
            const bool recorded = QCoro::waitFor(state.recordPulled(
                SyncTable::highlights, id, checked, outcome, {QStringLiteral("e2"), 7, remoteStamp}, OrderedJson{{"id", "h"}}));
            const SyncStateEntry entry = *state.readTable(SyncTable::highlights).find(id);
            QCOMPARE(recorded, !changedMeanwhile);
            // The pulled etag is taken in both cases, even when the outcome itself is not
            // recorded.
            QCOMPARE(entry.etag, QStringLiteral("e2"));
            if (changedMeanwhile) {
                QCOMPARE(entry.status, SyncStateEntry::kPending);
                QVERIFY(!entry.removed);
                // The local change counted 3 up to 4, and the remote revision 7 is not taken over.
                // Without a change, the entry takes 7 and the remote stamp as they are.
                QCOMPARE(entry.revision, 4);
                QVERIFY(entry.updatedAt > remoteStamp);
            } else {
                QCOMPARE(entry.status, outcome == SyncStateStore::PullOutcome::orphan ? SyncStateEntry::kOrphan
                                                                                     : SyncStateEntry::kSynced);
                QCOMPARE(entry.removed, outcome == SyncStateStore::PullOutcome::removed);
                QCOMPARE(entry.revision, 7);
                QCOMPARE(entry.updatedAt, remoteStamp);
            }
        }
    }

    void unreadableTableIsReplacedAndKeptAside()
    {
        SyncSandbox box;
        const QString path = box.folders().appSupport() + QLatin1Char('/') + SyncStateStore::kFileName;
        // Here books is a number, highlights is readable and extra is a member that belongs to no
        // table, so each kind of content can be followed through the rewrite.
        const QByteArray original = R"({"books":5,"highlights":{"h":{"status":"synced","etag":"e"}},"extra":[1]})";
        writeStateFile(path, original);
        SyncStateStore state(*box.preferences, box.folders().appSupport(), box.clock);
        QVERIFY(state.readTable(SyncTable::books).isEmpty());
        QCOMPARE(state.readTable(SyncTable::highlights).size(), 1);

        // The first change replaces the unreadable table with a real one, carries the other
        // members over, and leaves the previous bytes in the copy. Waiting for it includes the
        // write, so the file can be read at once.
        QCoro::waitFor(state.markLocalChange(SyncTable::books, QStringLiteral("b")));
        const OrderedJson written = *morvik::parseJson(fileBytes(path));
        QVERIFY(written["books"].contains("b"));
        QCOMPARE(written["highlights"]["h"]["etag"], OrderedJson("e"));
        QCOMPARE(written["extra"], OrderedJson::array({1}));
        QCOMPARE(fileBytes(state.unreadableCopyPath()), original);
    }

    // A document that is not JSON is kept aside and never rewritten as a
    // document of one table.
    void corruptDocumentIsKeptAndRewrittenWhole()
    {
        SyncSandbox box;
        const QString path = box.folders().appSupport() + QLatin1Char('/') + SyncStateStore::kFileName;
        // The text breaks off inside an entry, so nothing in it parses, not even the part that
        // looks complete.
        const QByteArray original = "{\"books\":{\"b\":{\"status\":\"synced\"";
        writeStateFile(path, original);
        SyncStateStore state(*box.preferences, box.folders().appSupport(), box.clock);
        for (const SyncTable table : kSyncTables) {
            QVERIFY(state.readTable(table).isEmpty());
        }
        // Reading alone makes no copy; it appears with the first write.
        QVERIFY(!QFile::exists(state.unreadableCopyPath()));

        QCoro::waitFor(state.markLocalChange(SyncTable::highlights, QStringLiteral("h")));
        QCOMPARE(fileBytes(state.unreadableCopyPath()), original);
        const OrderedJson written = *morvik::parseJson(fileBytes(path));
        // All three tables are written although one changed, the untouched ones as empty objects.
        QCOMPARE(written.size(), size_t(3));
        QCOMPARE(written["books"], OrderedJson::object());
        QCOMPARE(written["sessions"], OrderedJson::object());
        QCOMPARE(written["highlights"]["h"]["rev"], OrderedJson(1));
    }

    void anEarlierInstallationsPreferenceMovesIntoTheFile()
    {
        SyncSandbox box;
        const QString text = QStringLiteral(R"({"sessions":{"s":{"etag":"e","status":"synced","rev":3,"updatedAt":"u","removed":false}}})");
        QCoro::waitFor(box.preferences->setString(SyncStateStore::kPreferenceKey, text));
        // The folder is a new one, so there is no state file in it and the preference is the only
        // source.
        SyncStateStore state(*box.preferences, box.folders().appSupport() + QStringLiteral("/moved"), box.clock);
        QCOMPARE(state.readTable(SyncTable::sessions).find(QStringLiteral("s"))->revision, 3);
        // The text moves over byte for byte, and the preference goes away, so it cannot be
        // imported a second time over newer state.
        QCOMPARE(fileBytes(state.filePath()), text.toUtf8());
        QVERIFY(!box.preferences->contains(SyncStateStore::kPreferenceKey));
    }

    void concurrentChangesAllLand()
    {
        SyncSandbox box;
        std::vector<QCoro::Task<>> tasks;
        for (int i = 0; i < 10; ++i) {
            // A QCoro task starts running when it is created, so the ten changes overlap before
            // the first one is waited for. Odd numbers go to books and even ones to sessions, five
            // each.
            tasks.push_back(box.state->markLocalChange(i % 2 ? SyncTable::books : SyncTable::sessions,
                                                       QStringLiteral("r%1").arg(i)));
        }
        for (QCoro::Task<> &task : tasks) {
            QCoro::waitFor(std::move(task));
        }
        // A fresh store reads from disk, so a change lost between overlapping writes would bring
        // the sum below 10.
        SyncStateStore reread(*box.preferences, box.folders().appSupport(), box.clock);
        QCOMPARE(reread.readTable(SyncTable::books).size() + reread.readTable(SyncTable::sessions).size(), 10);
    }

    void waitersOfWritesThatEndTogetherWakeOnceEach()
    {
        SyncSandbox box;
        DocumentFileWriter writer(box.folders().appSupport() + QStringLiteral("/document.json"),
                                  [] { return DocumentFileWriter::Job([] { return QByteArray("{}"); }); });
        // Both writes end before the event loop runs again.
        const quint64 first = writer.schedule();
        // The waiter is created before the write is flushed, so it is already suspended when the
        // write ends.
        QCoro::Task<bool> firstWritten = writer.waitFor(first);
        QVERIFY(writer.flushBlocking(5000));
        const quint64 second = writer.schedule();
        QCoro::Task<bool> secondWritten = writer.waitFor(second);
        QVERIFY(writer.flushBlocking(5000));
        // A waiter that missed its wake-up would never finish here, and one that was woken with a
        // failure would return false.
        QVERIFY(QCoro::waitFor(std::move(firstWritten)));
        QVERIFY(QCoro::waitFor(std::move(secondWritten)));
    }

    void aLocalChangeThatCannotReachTheDiskFails()
    {
        SyncSandbox box;
        const QString blocker = box.folders().appSupport() + QStringLiteral("/not-a-folder");
        // A plain file stands where the store expects its folder, so the document cannot be
        // created below it.
        writeStateFile(blocker, "x");
        SyncStateStore state(*box.preferences, blocker, box.clock);
        const auto outcome = wrenly::testing::settle(state.markLocalChange(SyncTable::books, QStringLiteral("b")));
        QCOMPARE(wrenly::testing::errorText(outcome), QStringLiteral("同步状态写入失败"));
        // The change itself stands in memory and goes to disk with a later write.
        QCOMPARE(state.readTable(SyncTable::books).find(QStringLiteral("b"))->revision, 1);
    }
};

// The moc include after this is needed because the Q_OBJECT class is defined in a source file and
// not in a header.
WRENLY_TEST(SyncStateTest)
#include "sync_state_test.moc"
