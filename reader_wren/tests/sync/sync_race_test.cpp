/*
 * Sets a local edit or deletion against a pulled row for the same record and checks both the
 * stored data and the sync state entry afterwards. A test row seeds a fresh Installation, marks
 * the record as synced at revision 3, then hands two task factories to race(), which starts them
 * in either order. The local side goes through the repositories and the pull goes through
 * persistRemote() of a sync store; both meet in the device's shared storage and sync state.
 * Seeding and markSynced() have to be finished before the race, or a pending entry would prove
 * nothing about it.
 */
#include "test_registry.h"

#include "sync_test_support.h"

#include "features/agent/sync/books_sync_store.h"
#include "features/agent/sync/highlights_sync_store.h"

using namespace wren;
using namespace wren::testing;
using morvik::OrderedJson;

namespace {

// 4.88 seconds ahead of the installation's clock, which stands at 13:07:45.120 UTC. A local change
// stamped with the bare clock time would therefore sort before the pulled version. The stamps are
// compared as text, which gives time order because they share one fixed-width UTC format.
const QString kRemoteStamp = QStringLiteral("2025-03-08T13:07:50.000Z");

// The stores of an installation whose data layer reports its changes to its
// sync state, as the running app wires them.
struct Installation
{
    // Both stores work on the storage and sync state inside device, the same objects the
    // repositories change. The books store gets a callback that passes a book's removal on to the
    // highlights store. That callback holds this, so an Installation must stay where it was built.
    Installation()
        : highlights(*device.box.highlights, *device.box.storage, device.state(), device.box.clock)
        , books(BooksSyncStore::Options{device.box.dataDirectory(), device.box.storage.get(), &device.state(),
                                        [this](QString id) { return highlights.cascadeBookRemoval(id); }, {}})
    {
        device.box.clock.setNowMs(1'741'439'265'120);
    }

    // The declaration order matters: highlights is built from device, and books from device with a
    // callback into highlights. Members are destroyed in reverse, so the stores go before the
    // device they refer to.
    SyncDevice device;
    HighlightsSyncStore highlights;
    BooksSyncStore books;

    // Puts the book into the raw list and waits until that is done. The tests call markSynced()
    // afterwards to fix the entry's starting state.
    void addBook(const QString &id)
    {
        const Book book = storedBook(id, device.box.clock.now());
        QCoro::waitFor(device.box.storage->mutateRaw([book](RawBookList list) {
            list.push_back(book.toJson());
            return list;
        }));
    }

    SyncStateEntry entry(SyncTable table, const QString &id) { return device.state().readTable(table).entryOr(id); }
    // Looks the book up in the raw list, so a deleted book shows as nullopt.
    std::optional<Book> book(const QString &id)
    {
        for (const OrderedJson &entry : device.box.storage->readRaw()) {
            if (morvik::jsonText(entry, "id") == id) {
                return Book::fromJson(entry, 0);
            }
        }
        return std::nullopt;
    }
};

// Builds the pulled row. Its revision 9 and etag "e-remote" differ from the seeded 3 and "e-0", so
// it counts as another version. It carries the synced status, so a pending entry after the race
// has to come from the local change.
BookSyncRow remoteBook(const QString &id, bool removed)
{
    BookSyncRow row;
    row.id = id;
    row.record.id = id;
    row.record.title = QStringLiteral("远端书名");
    row.record.addedAt = QDateTime::fromMSecsSinceEpoch(1000);
    row.etag = QStringLiteral("e-remote");
    row.syncStatus = SyncStateEntry::kSynced;
    row.revision = 9;
    row.updatedAt = kRemoteStamp;
    row.removed = removed;
    return row;
}

// Starts the local change and the pull in the given order, lets the event
// loop interleave them, and waits for both.
void race(bool localFirst, const std::function<QCoro::Task<>()> &local, const std::function<QCoro::Task<>()> &pull)
{
    // A QCoro task starts running when its coroutine is called and goes on to its first
    // suspension. Calling the chosen factory here is thus what puts that side first, and the other
    // one is started before either is waited for.
    std::optional<QCoro::Task<>> first = localFirst ? local() : pull();
    std::optional<QCoro::Task<>> second = localFirst ? pull() : local();
    // Waiting runs the event loop, so the second task can move on while the first is still
    // unfinished.
    QCoro::waitFor(std::move(*first));
    QCoro::waitFor(std::move(*second));
    SyncDevice::settle(5);
}

} // namespace

// A local change of a book or highlight that meets a pass applying a pulled
// version of the same record: whichever comes first, the local change is
// neither lost nor kept without being sent, and a local deletion is sent.
class SyncRaceTest : public QObject
{
    Q_OBJECT

    enum class Local { progress, bookmark, deleteBook };

    // The coroutine keeps a reference to the installation, which must outlive the task; race()
    // returns after both tasks are done.
    static QCoro::Task<> localBookChange(Installation &in, Local kind)
    {
        // Lives in the coroutine's frame, so it is still there when the awaited call resumes.
        BookRepository repository = in.device.repository();
        switch (kind) {
        case Local::progress:
            co_await repository.updateBookProgress(QStringLiteral("b"), QStringLiteral("epubcfi(/6/8)"), 0.75);
            break;
        case Local::bookmark:
            co_await repository.addBookmark(QStringLiteral("b"), Bookmark{QStringLiteral("bm-1"), QStringLiteral("cfi"),
                                                                          QStringLiteral("章"), 0.5, in.device.box.clock.now()});
            break;
        case Local::deleteBook:
            // Deletion takes the whole book, read at the moment the local side starts. With the
            // pull first, this may already be the pulled version.
            if (const std::optional<Book> book = in.book(QStringLiteral("b"))) {
                co_await repository.deleteBook(*book);
            }
            break;
        }
    }

private Q_SLOTS:
    // Three pairings in two orders give six rows. The kind of change travels as an int and is cast
    // back to Local in the test.
    void aBookChangeMeetsAPull_data()
    {
        QTest::addColumn<int>("local");
        QTest::addColumn<bool>("remoteDeletion");
        QTest::addColumn<bool>("localFirst");
        for (const bool localFirst : {true, false}) {
            const char *order = localFirst ? "local first" : "pull first";
            QTest::addRow("progress saved, pulled deletion, %s", order) << int(Local::progress) << true << localFirst;
            QTest::addRow("bookmark added, pulled update, %s", order) << int(Local::bookmark) << false << localFirst;
            QTest::addRow("book deleted, pulled update, %s", order) << int(Local::deleteBook) << false << localFirst;
        }
    }
    void aBookChangeMeetsAPull()
    {
        QFETCH(int, local);
        QFETCH(bool, remoteDeletion);
        QFETCH(bool, localFirst);
        Installation in;
        in.addBook(QStringLiteral("b"));
        // Fixes a synced starting point at 13:07:00, older than both the local clock and the
        // pulled stamp.
        QCoro::waitFor(in.device.state().markSynced(SyncTable::books, QStringLiteral("b"), QStringLiteral("e-0"), 3,
                                                    QStringLiteral("2025-03-08T13:07:00.000Z")));

        const Local kind = Local(local);
        // The sides are passed as lambdas, not as tasks, because a task made here would already be
        // running before race() could choose the order.
        race(
            localFirst, [&] { return localBookChange(in, kind); },
            [&] { return in.books.persistRemote(remoteBook(QStringLiteral("b"), remoteDeletion)); });

        const SyncStateEntry entry = in.entry(SyncTable::books, QStringLiteral("b"));
        const std::optional<Book> book = in.book(QStringLiteral("b"));
        if (kind == Local::deleteBook) {
            // The deletion stands and goes up.
            QVERIFY(!book);
            QVERIFY(entry.removed);
            QVERIFY(entry.isPending());
            // With the pull first, the deletion must be stamped after 13:07:50 although the clock
            // was set to 13:07:45.120. With the local side first, no such stamp is required.
            QVERIFY(entry.updatedAt > kRemoteStamp || localFirst);
            return;
        }
        if (remoteDeletion && !localFirst) {
            // Deleted before the save: there was no book to save progress in.
            QVERIFY(!book);
            QVERIFY(entry.removed);
            // The save found no book, so it must not turn the pulled deletion into a pending
            // change.
            QCOMPARE(entry.status, SyncStateEntry::kSynced);
            return;
        }
        // The progress row with the local side first also gets here: the saved progress keeps the
        // book in spite of the pulled deletion.
        QVERIFY(book);
        if (kind == Local::progress) {
            QCOMPARE(book->lastCfi, QStringLiteral("epubcfi(/6/8)"));
        } else {
            QCOMPARE(book->bookmarks.size(), 1);
        }
        // Kept here and waiting for upload, stamped after the pulled version
        // when it came after it, so every device takes it.
        QVERIFY(entry.isPending());
        QVERIFY(!entry.removed);
        // Of the six rows, just the bookmark one with the pull first enters this branch. The
        // remote title shows that the bookmark was added to the pulled version and did not bring
        // the old book back.
        if (!localFirst) {
            QCOMPARE(book->title, QStringLiteral("远端书名"));
            QVERIFY(entry.updatedAt > kRemoteStamp);
        }
    }

    void aHighlightChangeMeetsAPull_data()
    {
        QTest::addColumn<bool>("deleteLocally");
        QTest::addColumn<bool>("remoteDeletion");
        QTest::addColumn<bool>("localFirst");
        for (const bool localFirst : {true, false}) {
            const char *order = localFirst ? "local first" : "pull first";
            QTest::addRow("note added, pulled update, %s", order) << false << false << localFirst;
            QTest::addRow("note added, pulled deletion, %s", order) << false << true << localFirst;
            QTest::addRow("deleted, pulled update, %s", order) << true << false << localFirst;
        }
    }
    void aHighlightChangeMeetsAPull()
    {
        QFETCH(bool, deleteLocally);
        QFETCH(bool, remoteDeletion);
        QFETCH(bool, localFirst);
        Installation in;
        in.addBook(QStringLiteral("b"));
        Highlight original;
        original.id = QStringLiteral("h");
        original.bookId = QStringLiteral("b");
        original.cfiRange = QStringLiteral("c");
        original.text = QStringLiteral("一段文字");
        original.createdAt = QDateTime::fromMSecsSinceEpoch(7);
        // Seeds the highlight without a note, then marks it synced at revision 3, as the book test
        // does.
        QCoro::waitFor(in.device.box.highlights->upsertSilent(QStringLiteral("b"), original));
        QCoro::waitFor(in.device.state().markSynced(SyncTable::highlights, QStringLiteral("h"), QStringLiteral("e-0"), 3,
                                                    QStringLiteral("2025-03-08T13:07:00.000Z")));

        HighlightSyncRow pulled;
        pulled.id = original.id;
        // Copied before the note is added, so the pulled record has none. If it replaced the local
        // edit, the note count at the end would be 0.
        pulled.record = original;
        pulled.record.color = HighlightColor::red;
        pulled.etag = QStringLiteral("e-remote");
        pulled.syncStatus = SyncStateEntry::kSynced;
        pulled.revision = 9;
        pulled.updatedAt = kRemoteStamp;
        pulled.removed = remoteDeletion;

        // Starts from the original and not from the red pulled version, like an edit made on a
        // screen that had not seen the pull.
        Highlight edited = original;
        edited.notes = {HighlightNote{QStringLiteral("note-1"), QStringLiteral("想法"), in.device.box.clock.now(), std::nullopt}};
        HighlightRepository &highlights = *in.device.box.highlights;
        race(
            localFirst,
            [&] {
                // Evaluates just the chosen call, so a single local operation runs in a row.
                return deleteLocally ? highlights.remove(QStringLiteral("b"), QStringLiteral("h"))
                                     : highlights.upsert(QStringLiteral("b"), edited);
            },
            [&] { return in.highlights.persistRemote(pulled); });

        const SyncStateEntry entry = in.entry(SyncTable::highlights, QStringLiteral("h"));
        const std::optional<Highlight> stored = QCoro::waitFor(highlights.loadById(QStringLiteral("h")));
        // Holds in all six rows, even for a note that meets a pulled deletion: the local side is
        // waiting for upload in either order.
        QVERIFY(entry.isPending());
        if (deleteLocally) {
            QVERIFY(!stored);
            QVERIFY(entry.removed);
            return;
        }
        // The note is here whatever came first, and it goes up (stamped after
        // the remote version by the pass that meets that version again).
        QVERIFY(stored);
        QCOMPARE(stored->notes.size(), 1);
    }
};

// The class has Q_OBJECT inside a .cpp, so the moc output is included below, after the class is
// complete.
WRENLY_TEST(SyncRaceTest)
#include "sync_race_test.moc"
