/*
 * Checks how the stores for books, highlights and reading sessions bring pulled rows into local
 * storage and keep the sync state in step with it. The three are wired over one sandbox, so that
 * removing a book also removes its highlights and a pulled book has its waiting highlights placed.
 * Tests prepare local rows, pass a pulled row to persistRemote or a deletion to markLocalRemoved,
 * then compare both the stored data and the state entry. Listing the highlights is not a pure
 * read: it also places highlights whose book has arrived in the meantime.
 */
#include "test_registry.h"

#include "sync_test_support.h"

#include "features/agent/sync/books_sync_store.h"
#include "features/agent/sync/highlights_sync_store.h"
#include "features/agent/sync/reading_sessions_sync_store.h"
#include "features/agent/sync/sync_time.h"

#include <QDir>
#include <QFile>

using namespace wren;
using namespace wren::testing;
using morvik::OrderedJson;

namespace {

// The three stores of one installation, wired as the sync controller wires them.
struct Stores
{
    // The callbacks capture this and reach highlights and remoteBooks when they are called. The
    // object must therefore stay where it was built, since a copy or a move would leave them
    // pointing at the old one.
    explicit Stores(SyncSandbox &box)
        : highlights(*box.highlights, *box.storage, *box.state, box.clock)
        , books(BooksSyncStore::Options{box.dataDirectory(), box.storage.get(), box.state.get(),
                                        [this](QString id) { return highlights.cascadeBookRemoval(id); },
                                        [this](const Book &book) {
                                            // The id is noted before the placing starts. The wait
                                            // makes the placing finish before the callback
                                            // returns, so a test sees the outcome as soon as
                                            // persistRemote is done.
                                            remoteBooks.append(book.id);
                                            QCoro::waitFor(highlights.placeOrphansFor(book.id));
                                        }})
        , sessions(*box.database, *box.state)
    {
    }

    // Members are built in this order and destroyed in reverse, so the highlights store exists for
    // as long as the books store that calls it.
    HighlightsSyncStore highlights;
    BooksSyncStore books;
    ReadingSessionsSyncStore sessions;
    // Ids of the pulled books that were announced through the callback, in order of arrival.
    QStringList remoteBooks;
};

// Builds a row as a pass would hand it over, marked synced with its etag. Whether it becomes a
// stored highlight or an orphan is left to persistRemote.
HighlightSyncRow pulled(const Highlight &h, const QString &etag, qint64 revision = 1)
{
    HighlightSyncRow row;
    row.id = h.id;
    row.record = h;
    row.etag = etag;
    row.syncStatus = SyncStateEntry::kSynced;
    row.revision = revision;
    row.updatedAt = QStringLiteral("2025-03-08T13:07:45.120Z");
    return row;
}

// The path under /decoded differs from where the sandbox keeps its files, so a test can tell a
// pulled path from a local one. Revision 4 is likewise checked later as the value taken over from
// the pull.
BookSyncRow pulledBook(const QString &id, const QString &title, bool removed = false)
{
    BookSyncRow row;
    row.id = id;
    row.record.id = id;
    row.record.title = title;
    row.record.addedAt = QDateTime::fromMSecsSinceEpoch(1000);
    row.record.filePath = QStringLiteral("/decoded/") + id + QStringLiteral(".epub");
    row.etag = QStringLiteral("e-") + id;
    row.syncStatus = SyncStateEntry::kSynced;
    row.revision = 4;
    row.updatedAt = QStringLiteral("2025-03-08T13:07:45.120Z");
    row.removed = removed;
    return row;
}

// Only the existence of the file matters to the tests, so one byte is enough.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// The end follows from start and length: a start of 1'000'000 with 300 seconds ends at 1'300'000.
// No end position is set, unlike in rows stored by insertSession.
ReadingSession session(const QString &id, qint64 startMs, qint64 seconds, qint64 pages)
{
    ReadingSession s;
    s.id = id;
    s.bookId = QStringLiteral("b");
    s.bookTitle = QStringLiteral("书");
    s.date = QStringLiteral("2025-03-08");
    s.startMs = startMs;
    s.endMs = startMs + seconds * 1000;
    s.durationSeconds = seconds;
    s.pagesTurned = pages;
    return s;
}

void insertSession(SyncSandbox &box, const ReadingSession &s)
{
    ReadingSessionsCompanion row;
    row.id = s.id;
    row.bookId = s.bookId;
    row.bookTitle = s.bookTitle;
    row.date = s.date;
    row.startMs = s.startMs;
    row.endMs = s.endMs;
    row.durationSeconds = s.durationSeconds;
    row.pagesTurned = s.pagesTurned;
    // Only locally stored rows get an end position, so a test can see whether a merge with a
    // pulled session keeps it.
    row.endCfi = std::optional<QString>(QStringLiteral("epubcfi(/6/2)"));
    QCoro::waitFor(box.database->insert(row));
}

// The row has to exist, because front() on an empty result is undefined. Tests for an absent
// session count the rows instead.
ReadingSession storedSession(SyncSandbox &box, const QString &id)
{
    return QCoro::waitFor(box.database->run([id](SqliteSession &s) {
        return ReadingSession::map(s.query(QStringLiteral("SELECT * FROM reading_sessions WHERE id = ?"), {id}).front());
    }));
}

} // namespace

class SyncStoreTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void aHighlightWaitsForItsBookAsAnOrphan()
    {
        SyncSandbox box;
        Stores stores(box);
        // The sandbox has no book b1 at this point, so the highlight has nowhere to go.
        const Highlight h = box.highlight(QStringLiteral("h1"), QStringLiteral("b1"), QStringLiteral("cfi-1"), 1000);
        QCoro::waitFor(stores.highlights.persistRemote(pulled(h, QStringLiteral("eh"), 3)));
        SyncStateEntry entry = *box.state->readTable(SyncTable::highlights).find(QStringLiteral("h1"));
        QCOMPARE(entry.status, SyncStateEntry::kOrphan);
        QCOMPARE(entry.etag, QStringLiteral("eh"));
        // The entry holds the full record, because no row is stored and the highlight has to be
        // rebuilt from it later.
        QCOMPARE((*entry.wire)["cfiRange"], OrderedJson("cfi-1"));
        QVERIFY(QCoro::waitFor(box.highlights->loadByBook(QStringLiteral("b1"))).isEmpty());

        // Listed for the engine, so the pass does not delete it for lack of a local row.
        const auto rows = QCoro::waitFor(stores.highlights.getAllIncludingRemoved());
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(rows.front().syncStatus, SyncStateEntry::kOrphan);

        // Storing the book runs the callback, and that places the waiting highlight.
        QCoro::waitFor(stores.books.persistRemote(pulledBook(QStringLiteral("b1"), QStringLiteral("书"))));
        QCOMPARE(stores.remoteBooks, QStringList{QStringLiteral("b1")});
        const QList<Highlight> placed = QCoro::waitFor(box.highlights->loadByBook(QStringLiteral("b1")));
        QCOMPARE(placed.size(), 1);
        QCOMPARE(placed.front().text, h.text);
        entry = *box.state->readTable(SyncTable::highlights).find(QStringLiteral("h1"));
        QCOMPARE(entry.status, SyncStateEntry::kSynced);
        // Placing is not a local change: the revision stays at the pulled 3 and the entry is
        // synced, so nothing is sent back.
        QCOMPARE(entry.revision, 3);
    }

    // The book arrived while the highlights were not looking (the books
    // engine ran apart from them): the next highlights pass places the
    // orphan instead of leaving it for good.
    void anOrphanWhoseBookCameMeanwhileIsPlacedByTheNextPass()
    {
        SyncSandbox box;
        Stores stores(box);
        const Highlight h = box.highlight(QStringLiteral("h1"), QStringLiteral("b1"), QStringLiteral("cfi-1"), 1000);
        QCoro::waitFor(stores.highlights.persistRemote(pulled(h, QStringLiteral("eh"), 3)));
        // The book goes straight into the sandbox and not through the books store, so the callback
        // does not run and the highlight stays an orphan for now.
        box.addBook(QStringLiteral("b1"));

        // The listing itself places the orphan, and the row it returns already shows the new
        // status.
        const auto rows = QCoro::waitFor(stores.highlights.getAllIncludingRemoved());
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(rows.front().syncStatus, SyncStateEntry::kSynced);
        QCOMPARE(QCoro::waitFor(box.highlights->loadByBook(QStringLiteral("b1"))).size(), 1);
        QCOMPARE(box.state->readTable(SyncTable::highlights).find(QStringLiteral("h1"))->status, SyncStateEntry::kSynced);
    }

    // The book came after the other device's highlight, and the passage was
    // marked here before the next pass placed it: one highlight survives with
    // the notes of both, the other travels as a deletion (none stays pending
    // for good without a row to send).
    void anOrphanPlacedOnAPassageMarkedHereMeanwhileConverges()
    {
        SyncSandbox box;
        Stores stores(box);
        // Both highlights mark cfi-1 in the same book. The remote one was created at 1000 and the
        // local one at 2000, so the earlier remote one survives.
        const Highlight remote = box.highlight(QStringLiteral("h-r"), QStringLiteral("b1"), QStringLiteral("cfi-1"), 1000);
        QCoro::waitFor(stores.highlights.persistRemote(pulled(remote, QStringLiteral("eh"), 3)));
        box.addBook(QStringLiteral("b1"));
        Highlight local = box.highlight(QStringLiteral("h-l"), QStringLiteral("b1"), QStringLiteral("cfi-1"), 2000);
        local.notes = {HighlightNote{QStringLiteral("n-l"), QStringLiteral("本机"), QDateTime::fromMSecsSinceEpoch(3000),
                                     std::nullopt}};
        QCoro::waitFor(box.highlights->upsertSilent(QStringLiteral("b1"), local));
        QCoro::waitFor(box.state->markLocalChange(SyncTable::highlights, QStringLiteral("h-l")));

        // The rows are not needed; the call is made because it places the orphan and merges the
        // two.
        QCoro::waitFor(stores.highlights.getAllIncludingRemoved());

        const QList<Highlight> left = QCoro::waitFor(box.highlights->loadByBook(QStringLiteral("b1")));
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.front().id, QStringLiteral("h-r"));
        QCOMPARE(left.front().notes.size(), 1);
        const SyncStateTable table = box.state->readTable(SyncTable::highlights);
        // The survivor took over the local note and so differs from what was pulled. It has to go
        // up again and is therefore pending, not synced.
        QCOMPARE(table.find(QStringLiteral("h-r"))->status, SyncStateEntry::kPending);
        QVERIFY(!table.find(QStringLiteral("h-r"))->removed);
        QVERIFY(table.find(QStringLiteral("h-l"))->removed);
    }

    // Two devices marked the same passage: one highlight survives with the
    // notes and threads of both, the other travels as a deletion.
    void duplicatesConverge_data()
    {
        QTest::addColumn<qint64>("localCreated");
        QTest::addColumn<QString>("localId");
        QTest::addColumn<qint64>("remoteCreated");
        QTest::addColumn<QString>("remoteId");
        QTest::addColumn<QString>("winner");
        // The earlier creation time wins, and only a tie is settled by the smaller id. In the
        // first two rows the winner has the larger id, so the id cannot be what decided them.
        QTest::newRow("remote earlier") << qint64(2000) << "h-b" << qint64(1000) << "h-z" << "h-z";
        QTest::newRow("local earlier") << qint64(1000) << "h-z" << qint64(2000) << "h-a" << "h-z";
        QTest::newRow("same instant, remote id smaller") << qint64(1000) << "h-b" << qint64(1000) << "h-a" << "h-a";
        QTest::newRow("same instant, local id smaller") << qint64(1000) << "h-a" << qint64(1000) << "h-b" << "h-a";
    }
    void duplicatesConverge()
    {
        QFETCH(qint64, localCreated);
        QFETCH(QString, localId);
        QFETCH(qint64, remoteCreated);
        QFETCH(QString, remoteId);
        QFETCH(QString, winner);
        SyncSandbox box;
        Stores stores(box);
        box.addBook(QStringLiteral("b"));
        const QDateTime t = QDateTime::fromMSecsSinceEpoch(5000);
        Highlight local = box.highlight(localId, QStringLiteral("b"), QStringLiteral("cfi"), localCreated);
        // The note n-shared exists on both sides with different content and the same time, so the
        // test can show which side wins it. The other notes and the threads are unique to one side
        // and must be joined.
        local.notes = {HighlightNote{QStringLiteral("n-shared"), QStringLiteral("本机"), t, std::nullopt},
                       HighlightNote{QStringLiteral("n-local"), QStringLiteral("本机独有"), t, std::nullopt}};
        AiThread localThread;
        localThread.id = QStringLiteral("t-local");
        localThread.createdAt = t;
        local.aiThreads = {localThread};
        QCoro::waitFor(box.highlights->upsertSilent(QStringLiteral("b"), local));
        Highlight remote = box.highlight(remoteId, QStringLiteral("b"), QStringLiteral("cfi"), remoteCreated);
        remote.notes = {HighlightNote{QStringLiteral("n-shared"), QStringLiteral("远端"), t, std::nullopt},
                        HighlightNote{QStringLiteral("n-remote"), QStringLiteral("远端独有"), t, std::nullopt}};
        AiThread remoteThread;
        remoteThread.id = QStringLiteral("t-remote");
        remoteThread.createdAt = t;
        remote.aiThreads = {remoteThread};

        QCoro::waitFor(stores.highlights.persistRemote(pulled(remote, QStringLiteral("e"))));

        const QList<Highlight> left = QCoro::waitFor(box.highlights->loadByBook(QStringLiteral("b")));
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.front().id, winner);
        QStringList notes;
        for (const HighlightNote &note : left.front().notes) {
            notes.append(note.id + QLatin1Char('=') + note.content);
        }
        // The order of the merged notes is not under test, so both lists are compared sorted.
        notes.sort();
        // For a note on both sides, the content of the surviving highlight is kept.
        const QString sharedContent = winner == localId ? QStringLiteral("本机") : QStringLiteral("远端");
        QCOMPARE(notes, (QStringList{QStringLiteral("n-local=本机独有"), QStringLiteral("n-remote=远端独有"),
                                     QStringLiteral("n-shared=") + sharedContent}));
        QCOMPARE(left.front().aiThreads.size(), 2);

        const QString loser = winner == localId ? remoteId : localId;
        const SyncStateTable table = box.state->readTable(SyncTable::highlights);
        // Both entries are pending: the winner because it gained notes and a thread, the loser
        // because its deletion has to reach the other device.
        QCOMPARE(table.find(winner)->status, SyncStateEntry::kPending);
        QVERIFY(!table.find(winner)->removed);
        QCOMPARE(table.find(loser)->status, SyncStateEntry::kPending);
        QVERIFY(table.find(loser)->removed);
        // The image that travels says removed as well, so it does not depend on the flag of the
        // local entry.
        QCOMPARE((*table.find(loser)->wire)["removed"], OrderedJson(true));
    }

    // The pulled highlight wins and the local one adds nothing to it: it is
    // held as pulled, so it does not go up again over the other device's
    // later edits of it; only the local one travels, as a deletion.
    void aPulledWinnerGainingNothingIsHeldAsPulled()
    {
        SyncSandbox box;
        Stores stores(box);
        box.addBook(QStringLiteral("b"));
        // The local highlight is the later one and has no notes, so it loses to the pulled one and
        // has nothing to add to it.
        QCoro::waitFor(box.highlights->upsertSilent(
            QStringLiteral("b"), box.highlight(QStringLiteral("h-local"), QStringLiteral("b"), QStringLiteral("cfi"), 2000)));
        QCoro::waitFor(box.state->markLocalChange(SyncTable::highlights, QStringLiteral("h-local")));
        Highlight remote = box.highlight(QStringLiteral("h-remote"), QStringLiteral("b"), QStringLiteral("cfi"), 1000);
        remote.notes = {HighlightNote{QStringLiteral("n"), QStringLiteral("远端"), QDateTime::fromMSecsSinceEpoch(3000),
                                      std::nullopt}};

        QCoro::waitFor(stores.highlights.persistRemote(pulled(remote, QStringLiteral("e-remote"))));

        const QList<Highlight> left = QCoro::waitFor(box.highlights->loadByBook(QStringLiteral("b")));
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.front().id, QStringLiteral("h-remote"));
        const SyncStateTable table = box.state->readTable(SyncTable::highlights);
        // The status and etag are exactly those of the pull. In the merges above, the winner
        // gained something and became pending instead.
        QCOMPARE(table.find(QStringLiteral("h-remote"))->status, SyncStateEntry::kSynced);
        QCOMPARE(table.find(QStringLiteral("h-remote"))->etag, std::optional<QString>(QStringLiteral("e-remote")));
        QVERIFY(table.find(QStringLiteral("h-local"))->removed);
        QCOMPARE(table.find(QStringLiteral("h-local"))->status, SyncStateEntry::kPending);
    }

    void aPulledDeletionTakesTheBookWithItsFilesAndHighlights()
    {
        SyncSandbox box;
        Stores stores(box);
        box.addBook(QStringLiteral("keep"));
        box.addBook(QStringLiteral("gone"), "epub bytes");
        // The book gets files with several extensions, which shows that the removal does not stop
        // at the format the book was added with.
        touch(box.dataDirectory() + QStringLiteral("/books/gone.pdf"));
        touch(box.dataDirectory() + QStringLiteral("/covers/gone.jpg"));
        touch(box.dataDirectory() + QStringLiteral("/covers/gone.png"));
        // Each highlight has its own range, c0 to c2, so none is merged away as a duplicate and
        // three must be removed.
        for (int i = 0; i < 3; ++i) {
            QCoro::waitFor(box.highlights->upsertSilent(
                QStringLiteral("gone"),
                box.highlight(QStringLiteral("h%1").arg(i), QStringLiteral("gone"), QStringLiteral("c%1").arg(i), 1000 + i)));
        }

        // The pulled deletion has no title; the id is enough to find the book.
        QCoro::waitFor(stores.books.persistRemote(pulledBook(QStringLiteral("gone"), QString(), true)));

        QCOMPARE(box.bookIds(), QStringList{QStringLiteral("keep")});
        for (const char *file : {"/books/gone.epub", "/books/gone.pdf", "/covers/gone.jpg", "/covers/gone.png"}) {
            QVERIFY2(!QFile::exists(box.dataDirectory() + QLatin1String(file)), file);
        }
        QVERIFY(QCoro::waitFor(box.highlights->loadByBook(QStringLiteral("gone"))).isEmpty());
        const SyncStateTable highlights = box.state->readTable(SyncTable::highlights);
        QCOMPARE(highlights.size(), 3);
        for (const QString &id : highlights.ids()) {
            QVERIFY(highlights.find(id)->removed);
            // The deletions of the highlights arose on this device and still have to be sent. The
            // book's deletion came from the other side, so its entry is synced at the pulled
            // revision 4.
            QCOMPARE(highlights.find(id)->status, SyncStateEntry::kPending);
            QCOMPARE((*highlights.find(id)->wire)["bookId"], OrderedJson("gone"));
        }
        const SyncStateEntry book = *box.state->readTable(SyncTable::books).find(QStringLiteral("gone"));
        QVERIFY(book.removed);
        QCOMPARE(book.status, SyncStateEntry::kSynced);
        QCOMPARE(book.revision, 4);

        // The deleted book is listed as a tombstone until the list has it again.
        auto rows = QCoro::waitFor(stores.books.getAllIncludingRemoved());
        // One row is the book that stays and the other is the tombstone, which comes last.
        QCOMPARE(rows.size(), size_t(2));
        QVERIFY(rows.back().removed);
        // Adding the book again does not add a third row: the live book takes the place of its
        // tombstone.
        box.addBook(QStringLiteral("gone"));
        rows = QCoro::waitFor(stores.books.getAllIncludingRemoved());
        QCOMPARE(rows.size(), size_t(2));
        QVERIFY(!rows.back().removed);
    }

    void aPulledBookReplacesTheEntryAndKeepsAPresentCover()
    {
        SyncSandbox box;
        Stores stores(box);
        Book withCover = box.addBook(QStringLiteral("b1"));
        Book lostCover = box.addBook(QStringLiteral("b2"));
        const QString cover = box.dataDirectory() + QStringLiteral("/covers/b1.jpg");
        // Only b1 gets a cover file. The path set for b2 below points at nothing.
        touch(cover);
        // The raw list keeps the order in which the books were added, so index 0 is b1 and index 1
        // is b2.
        QCoro::waitFor(box.storage->mutateRaw([&](RawBookList list) {
            list[0]["coverPath"] = morvik::toStd(cover);
            list[1]["coverPath"] = morvik::toStd(box.dataDirectory() + QStringLiteral("/covers/b2.jpg"));
            list[0]["lastCfi"] = "local position";
            return list;
        }));

        BookSyncRow row = pulledBook(QStringLiteral("b1"), QStringLiteral("远端书名"));
        row.record.lastCfi = QStringLiteral("remote position");
        row.meta = {QStringLiteral("ab"), 9};
        QCoro::waitFor(stores.books.persistRemote(row));
        QCoro::waitFor(stores.books.persistRemote(pulledBook(QStringLiteral("b2"), QStringLiteral("二"))));

        const RawBookList list = box.storage->readRaw();
        QCOMPARE(list.size(), size_t(2));
        // Title, position and path come from the pulled record. The cover path is the exception:
        // it is kept from the local entry because the pulled record has none and the file exists.
        const Book b1 = Book::fromJson(list[0], 0);
        QCOMPARE(b1.title, QStringLiteral("远端书名"));
        QCOMPARE(b1.lastCfi, QStringLiteral("remote position"));
        QCOMPARE(b1.coverPath, cover);
        QCOMPARE(b1.filePath, QStringLiteral("/decoded/b1.epub"));
        // The cover of b2 is missing on disk, so its path is dropped and not carried over.
        QVERIFY(!Book::fromJson(list[1], 0).coverPath);
        const SyncStateEntry entry = *box.state->readTable(SyncTable::books).find(QStringLiteral("b1"));
        QCOMPARE(entry.status, SyncStateEntry::kSynced);
        QCOMPARE(entry.fileSha256, QStringLiteral("ab"));
        QCOMPARE(entry.fileSize, 9);
        Q_UNUSED(withCover);
        Q_UNUSED(lostCover);
    }

    // A local edit or deletion made after the pass read the rows is not
    // overwritten by what the pass pulls.
    void aChangeMadeDuringThePassWins()
    {
        SyncSandbox box;
        Stores stores(box);
        box.addBook(QStringLiteral("b"));
        QCoro::waitFor(box.state->markSynced(SyncTable::books, QStringLiteral("b"), QStringLiteral("e0"), 1, QString()));
        // The local change only marks the state and leaves the book itself as it was. The pending
        // mark alone must stop the pulled row, so the title stays the one addBook gave.
        QCoro::waitFor(box.state->markLocalChange(SyncTable::books, QStringLiteral("b")));
        QCoro::waitFor(stores.books.persistRemote(pulledBook(QStringLiteral("b"), QStringLiteral("远端"))));
        QCOMPARE(Book::fromJson(box.storage->readRaw().front(), 0).title, QStringLiteral("书 b"));
        QCOMPARE(box.state->readTable(SyncTable::books).find(QStringLiteral("b"))->status, SyncStateEntry::kPending);

        const Highlight h = box.highlight(QStringLiteral("h"), QStringLiteral("b"), QStringLiteral("c"), 1);
        // The deletion is recorded without a stored row. The pulled highlight is not removed and
        // its book exists, so the pending tombstone is what keeps it from being stored.
        QCoro::waitFor(box.state->recordTombstone(SyncTable::highlights, QStringLiteral("h"), OrderedJson{{"id", "h"}}));
        QCoro::waitFor(stores.highlights.persistRemote(pulled(h, QStringLiteral("eh"))));
        QVERIFY(!QCoro::waitFor(box.highlights->loadById(QStringLiteral("h"))));
    }

    void aPulledDeletionOfAHighlightRemovesIt()
    {
        SyncSandbox box;
        Stores stores(box);
        box.addBook(QStringLiteral("b"));
        Highlight h = box.highlight(QStringLiteral("h"), QStringLiteral("b"), QStringLiteral("c"), 7);
        h.notes = {HighlightNote{QStringLiteral("n"), QStringLiteral("想法"), QDateTime::fromMSecsSinceEpoch(9), std::nullopt}};
        QCoro::waitFor(box.highlights->upsertSilent(QStringLiteral("b"), h));
        QCoro::waitFor(box.state->markSynced(SyncTable::highlights, QStringLiteral("h"), QStringLiteral("e1"), 1, QStringLiteral("t")));
        HighlightSyncRow tombstone = pulled(h, QStringLiteral("e2"), 2);
        tombstone.removed = true;
        QCoro::waitFor(stores.highlights.persistRemote(tombstone));
        // The row is gone, while the entry stays as a removed one with the new etag, so the
        // deletion remains known.
        QVERIFY(!QCoro::waitFor(box.highlights->loadById(QStringLiteral("h"))));
        const SyncStateEntry entry = *box.state->readTable(SyncTable::highlights).find(QStringLiteral("h"));
        QVERIFY(entry.removed);
        QCOMPARE(entry.etag, QStringLiteral("e2"));
    }

    void localDeletionKeepsTheWireImage()
    {
        SyncSandbox box;
        Stores stores(box);
        box.addBook(QStringLiteral("b"), "bytes");
        QCoro::waitFor(box.highlights->upsertSilent(QStringLiteral("b"), box.highlight(QStringLiteral("h"), QStringLiteral("b"), QStringLiteral("c"), 7)));
        // A deletion made here removes the book and its file and marks its highlights as removed,
        // as a pulled one does, but it leaves the book's own entry pending.
        QCoro::waitFor(stores.books.markLocalRemoved(QStringLiteral("b")));
        QVERIFY(box.bookIds().isEmpty());
        QVERIFY(!QFile::exists(box.dataDirectory() + QStringLiteral("/books/b.epub")));
        const SyncStateEntry book = *box.state->readTable(SyncTable::books).find(QStringLiteral("b"));
        QVERIFY(book.removed && book.isPending());
        QCOMPARE((*book.wire)["title"], OrderedJson("书 b"));
        // No entry existed for the book before its deletion, so the image carries the defaults:
        // revision 0 and an empty stamp.
        QCOMPARE((*book.wire)["revision"], OrderedJson(0));
        QCOMPARE((*book.wire)["updatedAt"], OrderedJson(""));
        QVERIFY(box.state->readTable(SyncTable::highlights).find(QStringLiteral("h"))->removed);

        // Without a stored highlight there is nothing to take an image from, so the tombstone
        // holds just the id.
        QCoro::waitFor(stores.highlights.markLocalRemoved(QStringLiteral("never-here")));
        QCOMPARE(*box.state->readTable(SyncTable::highlights).find(QStringLiteral("never-here"))->wire,
                 (OrderedJson{{"id", "never-here"}}));
    }

    void sessionsMergeByTheLargerOfEachField()
    {
        SyncSandbox box;
        Stores stores(box);
        insertSession(box, session(QStringLiteral("s"), 1'000'000, 300, 10));
        insertSession(box, session(QStringLiteral("blink"), 2'000'000, 0, 0));

        // Local sessions under a second are never listed.
        const auto rows = QCoro::waitFor(stores.sessions.getAllIncludingRemoved());
        QCOMPARE(rows.size(), size_t(1));
        // The stamp of a listed session comes from its own end time, here 1'300'000 ms, and not
        // from the clock.
        QCOMPARE(rows.front().updatedAt, syncTimeTextFromMs(1'000'000 + 300'000));

        auto pulledSession = [](ReadingSession s, const QString &etag) {
            SessionSyncRow row;
            // The id is copied before the record is moved into the row; the other way round it
            // would be read from a moved-from object.
            row.id = s.id;
            row.record = std::move(s);
            row.etag = etag;
            row.syncStatus = SyncStateEntry::kSynced;
            row.revision = 2;
            row.updatedAt = QStringLiteral("u");
            return row;
        };
        // The pulled session is shorter, 100 seconds against 300, so the stored one stays as it
        // is. Even its 40 pages do not replace the 10. The etag is still recorded.
        QCoro::waitFor(stores.sessions.persistRemote(pulledSession(session(QStringLiteral("s"), 1'000'000, 100, 40), QStringLiteral("e1"))));
        ReadingSession stored = storedSession(box, QStringLiteral("s"));
        QCOMPARE(stored.durationSeconds, 300);
        QCOMPARE(stored.pagesTurned, 10);
        QCOMPARE(box.state->readTable(SyncTable::sessions).find(QStringLiteral("s"))->etag, QStringLiteral("e1"));

        // This one is longer, so its 500 seconds and its end are taken. The page count stays at
        // 10, the larger of 10 and 4, and the end position stays because the pulled session has
        // none.
        ReadingSession longer = session(QStringLiteral("s"), 1'000'000, 500, 4);
        QCoro::waitFor(stores.sessions.persistRemote(pulledSession(longer, QStringLiteral("e2"))));
        stored = storedSession(box, QStringLiteral("s"));
        QCOMPARE(stored.durationSeconds, 500);
        QCOMPARE(stored.endMs, longer.endMs);
        QCOMPARE(stored.pagesTurned, 10);
        QCOMPARE(stored.endCfi, QStringLiteral("epubcfi(/6/2)"));

        // A session of zero seconds is not stored as a row, but its entry is marked synced, so it
        // still counts as dealt with.
        QCoro::waitFor(stores.sessions.persistRemote(pulledSession(session(QStringLiteral("empty"), 5, 0, 0), QStringLiteral("e3"))));
        QCOMPARE(QCoro::waitFor(box.database->run([](SqliteSession &s) {
                     return s.query(QStringLiteral("SELECT id FROM reading_sessions WHERE id = 'empty'")).size();
                 })),
                 size_t(0));
        QCOMPARE(box.state->readTable(SyncTable::sessions).find(QStringLiteral("empty"))->status, SyncStateEntry::kSynced);

        // An id without a local row is inserted as it came, with no end position.
        ReadingSession fresh = session(QStringLiteral("new"), 9'000'000, 60, 3);
        QCoro::waitFor(stores.sessions.persistRemote(pulledSession(fresh, QStringLiteral("e4"))));
        stored = storedSession(box, QStringLiteral("new"));
        QCOMPARE(stored.durationSeconds, 60);
        QVERIFY(!stored.endCfi);
    }
};

WRENLY_TEST(SyncStoreTest)
#include "sync_store_test.moc"
