/*
 * Exercises backing up book files to a cloud drive and fetching them back, against an in-memory
 * drive and a sandboxed library. A backup is named by the SHA-256 of the file's bytes plus its
 * extension, and the books table of the sync state holds the hash that ties a book to it. Tests
 * set up the three places separately, local file, drive and state, so that they can disagree, then
 * ask the service what it makes of that. QCoro::waitFor spins the event loop until a task ends,
 * which lets plain test slots drive coroutines.
 */
#include "test_registry.h"

#include "sync_test_support.h"

#include "features/agent/sync/cloud_book_file_gate.h"

#include <QCoroTimer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <array>
#include <cstddef>
#include <new>

using namespace wren;
using namespace wren::testing;
using morvik::OrderedJson;

namespace {

QString shaOf(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A book in the list whose file holds `bytes`, or `size` zero bytes when
// `bytes` is null (a sparse file, so large files cost no disk).
Book addBook(SyncDevice &d, const QString &id, const QByteArray &bytes, qint64 size = 0)
{
    Book book;
    book.id = id;
    book.title = id;
    book.format = BookFormat::epub;
    book.filePath = d.box.dataDirectory() + QStringLiteral("/books/") + id + QStringLiteral(".epub");
    book.addedAt = d.box.clock.now();
    QDir().mkpath(d.box.dataDirectory() + QStringLiteral("/books"));
    QFile file(book.filePath);
    file.open(QIODevice::WriteOnly);
    // Null and empty are different here: {} is null and takes `size`, while an empty literal such
    // as "" is not null and gives a file of zero bytes.
    if (bytes.isNull()) {
        file.resize(size);
    } else {
        file.write(bytes);
    }
    file.close();
    // Waiting for the mutation puts the record in storage before the caller goes on, so a sweep
    // started next finds the book.
    QCoro::waitFor(d.box.storage->mutateRaw([book](RawBookList list) {
        list.push_back(book.toJson());
        return list;
    }));
    return book;
}

QStringList remoteFiles(const SyncDevice &d)
{
    QStringList names;
    for (const QString &path : d.drive->files.keys()) {
        if (path.startsWith(QStringLiteral("/DaVerevo/files/"))) {
            // The prefix is 16 characters long, so what remains is the bare name, hash and
            // extension. Files elsewhere on the drive are left out.
            names.append(path.mid(16));
        }
    }
    return names;
}

bool hasMessage(const LogCapture &log, const QString &text)
{
    // Compares the whole message, so a change in a log text's wording or numbers fails the tests
    // that look for it.
    for (const OrderedJson &entry : log.entries()) {
        if (morvik::jsonText(entry, "message") == text) {
            return true;
        }
    }
    return false;
}

} // namespace

class BookFileSyncTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void theSizeLimitIncludesItsOwnValue()
    {
        SyncDevice d;
        LogCapture log(&d.box.clock);
        d.credential = memoryCredential();
        // One book has 104857600 bytes and the other one byte more. The first is uploaded and gets
        // a state entry; the second is skipped before anything is recorded, with both numbers in
        // the log.
        addBook(d, QStringLiteral("exact"), {}, BookFileSyncService::kSizeLimit);
        addBook(d, QStringLiteral("over"), {}, BookFileSyncService::kSizeLimit + 1);
        QCoro::waitFor(d.sync->bookFiles().sweep());

        const QStringList uploaded = remoteFiles(d);
        QCOMPARE(uploaded.size(), 1);
        QCOMPARE(d.drive->files.first().bytes.size(), BookFileSyncService::kSizeLimit);
        const SyncStateTable books = d.state().readTable(SyncTable::books);
        QCOMPARE(books.find(QStringLiteral("exact"))->fileSize, BookFileSyncService::kSizeLimit);
        QCOMPARE(*books.find(QStringLiteral("exact"))->fileSha256 + QStringLiteral(".epub"), uploaded.front());
        QVERIFY(!books.find(QStringLiteral("over")));
        QVERIFY(hasMessage(log, QStringLiteral("sweep skip over: size=104857601 exceeds limit=104857600")));
    }

    void identicalFilesShareOneBackupAndAKnownHashIsNotUploadedAgain()
    {
        SyncDevice d;
        d.credential = memoryCredential();
        addBook(d, QStringLiteral("a"), "same bytes");
        addBook(d, QStringLiteral("b"), "same bytes");
        QCoro::waitFor(d.sync->bookFiles().sweep());
        QCOMPARE(remoteFiles(d), QStringList{shaOf("same bytes") + QStringLiteral(".epub")});
        for (const QString &id : {QStringLiteral("a"), QStringLiteral("b")}) {
            // The hash travels inside the book record: the book waits for upload.
            const SyncStateEntry *entry = d.state().readTable(SyncTable::books).find(id);
            QCOMPARE(entry->fileSha256, shaOf("same bytes"));
            QVERIFY(entry->isPending());
        }
        QCOMPARE(d.uploads(), 1);
        // Two books led to one upload, as the second has the same name on the drive. Both entries
        // are still pending after that, yet the next sweep uploads nothing: pending concerns the
        // book record, not its file.
        QCoro::waitFor(d.sync->bookFiles().sweep());
        QCOMPARE(d.uploads(), 1);
    }

    void theSwitchStopsUploadsButNotDownloads()
    {
        SyncDevice d;
        d.credential = memoryCredential();
        QCoro::waitFor(d.sync->bookFiles().setEnabled(false));
        const Book book = addBook(d, QStringLiteral("b"), "book bytes");
        QCoro::waitFor(d.sync->bookFiles().sweep());
        QCoro::waitFor(d.sync->bookFiles().uploadBook(book));
        QVERIFY(remoteFiles(d).isEmpty());

        // With uploads off, the backup is put on the drive by hand and tied to the book by its
        // hash and its 10 bytes. Removing the local file then forces ensureLocalFile to fetch it.
        d.drive->files.insert(QStringLiteral("/DaVerevo/files/") + shaOf("book bytes") + QStringLiteral(".epub"),
                              {"book bytes", QStringLiteral("e"), {}});
        QCoro::waitFor(d.state().recordFileMeta(QStringLiteral("b"), shaOf("book bytes"), 10));
        QFile::remove(book.filePath);
        QVERIFY(QCoro::waitFor(d.sync->bookFiles().ensureLocalFile(book)));
        QFile file(book.filePath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("book bytes"));
    }

    void aDownloadWhoseHashDiffersNeverTakesTheBooksPlace()
    {
        SyncDevice d;
        LogCapture log(&d.box.clock);
        d.credential = memoryCredential();
        const Book book = addBook(d, QStringLiteral("b"), "original");
        QFile::remove(book.filePath);
        const QString hash = shaOf("original");
        // "tampered" has 8 bytes, just like "original", so a check of the size would let it
        // through and the hash alone tells them apart.
        d.drive->files.insert(QStringLiteral("/DaVerevo/files/") + hash + QStringLiteral(".epub"),
                              {"tampered", QStringLiteral("e"), {}});
        QCoro::waitFor(d.state().recordFileMeta(QStringLiteral("b"), hash, 8));

        QVERIFY(!QCoro::waitFor(d.sync->bookFiles().ensureLocalFile(book)));
        QVERIFY(!QFile::exists(book.filePath));
        QVERIFY(!QFile::exists(book.filePath + QStringLiteral(".download")));
        QVERIFY(hasMessage(log, QStringLiteral("sha mismatch for b")));
        // A failed download does not cancel the backup: the recorded hash still counts, so the
        // book can be tried again.
        QCOMPARE(QCoro::waitFor(d.sync->bookFiles().inspectAvailability({book})).value(QStringLiteral("b")), BookFileAvailability::cloudOnly);
    }

    void aHashThatIsNoHashIsNeverUsedInAPath()
    {
        SyncDevice d;
        d.credential = memoryCredential();
        const Book book = addBook(d, QStringLiteral("b"), "bytes");
        QFile::remove(book.filePath);
        // Joined to the drive's folder, this value would climb out of it:
        // /DaVerevo/files/../../books/other resolves to /books/other. It has to be refused before
        // a backend is made, and the book then counts as having no backup at all.
        QCoro::waitFor(d.state().recordFileMeta(QStringLiteral("b"), QStringLiteral("../../books/other"), 5));
        QVERIFY(!d.sync->bookFiles().hasCloudBackup(QStringLiteral("b")));
        QVERIFY(!QCoro::waitFor(d.sync->bookFiles().ensureLocalFile(book)));
        QVERIFY(d.backends.empty());
        QCOMPARE(QCoro::waitFor(d.sync->bookFiles().inspectAvailability({book})).value(QStringLiteral("b")), BookFileAvailability::missing);
    }

    void twoOpensOfOneBookShareOneDownload()
    {
        SyncDevice d;
        d.credential = memoryCredential();
        const QByteArray bytes(4096, 'x');
        const Book book = addBook(d, QStringLiteral("b"), bytes);
        QFile::remove(book.filePath);
        d.drive->files.insert(QStringLiteral("/DaVerevo/files/") + shaOf(bytes) + QStringLiteral(".epub"),
                              {bytes, QStringLiteral("e"), {}});
        QCoro::waitFor(d.state().recordFileMeta(QStringLiteral("b"), shaOf(bytes), bytes.size()));
        int downloads = 0;
        d.onBackend = [&downloads](morvik::MemoryCloudBackend &backend) {
            backend.beforeCall = [&downloads](QString operation, QString) -> QCoro::Task<> {
                if (operation == QLatin1String("download")) {
                    ++downloads;
                    // The pause keeps the first download running while the second request arrives.
                    co_await QCoro::sleepFor(std::chrono::milliseconds(50));
                }
            };
        };
        QSignalSpy downloading(&d.sync->bookFiles(), &BookFileSyncService::downloadingChanged);
        // A QCoro task runs at once up to its first suspension, so both requests are under way
        // before either is awaited, and the set already holds the book. The signal count of 2
        // stands for one start and one end, with nothing added by the second request.
        auto first = d.sync->bookFiles().ensureLocalFile(book);
        auto second = d.sync->bookFiles().ensureLocalFile(book);
        QCOMPARE(d.sync->bookFiles().downloading(), QSet<QString>{QStringLiteral("b")});
        QVERIFY(QCoro::waitFor(std::move(first)));
        QVERIFY(QCoro::waitFor(std::move(second)));
        QCOMPARE(downloads, 1);
        QVERIFY(d.sync->bookFiles().downloading().isEmpty());
        QCOMPARE(downloading.count(), 2);
    }

    // A device shuts its sync down while a sweep waits on the drive: when the
    // drive answers, the sweep ends without the service, uploads nothing and
    // lets its backend go.
    void aSweepOutlivesItsService()
    {
        SyncDevice d;
        addBook(d, QStringLiteral("b"), "book bytes");
        const auto drive = std::make_shared<morvik::MemoryCloudDrive>();
        bool hold = true;
        int calls = 0;
        BookFileSyncService::Options options;
        options.dataDir = d.box.dataDirectory();
        options.storage = d.box.storage.get();
        options.stateStore = &d.state();
        options.preferences = d.box.preferences.get();
        options.credentialSource = []() -> QCoro::Task<std::optional<morvik::CloudCredential>> {
            co_return memoryCredential();
        };
        options.backendFactory = [drive, &hold, &calls](const morvik::CloudCredential &) -> std::unique_ptr<morvik::CloudBackend> {
            auto backend = std::make_unique<morvik::MemoryCloudBackend>(drive);
            backend->beforeCall = [&hold, &calls](QString, QString) -> QCoro::Task<> {
                ++calls;
                // A call on the drive waits here until the test lets go, which freezes the sweep
                // at a known point.
                while (hold) {
                    co_await QCoro::sleepFor(std::chrono::milliseconds(5));
                }
            };
            return backend;
        };
        // The service lives in storage of the test's own, scribbled over once
        // it is destroyed: a sweep that still reads it crashes at once instead
        // of finding stale values that look fine.
        alignas(BookFileSyncService) std::array<std::byte, sizeof(BookFileSyncService)> place;
        auto *service = new (place.data()) BookFileSyncService(std::move(options));
        QCoro::Task<> sweep = service->sweep();
        QCOMPARE(calls, 1);
        QVERIFY(service->isSweeping());

        // Placement new leaves the destructor call to the test. It comes while the sweep is
        // suspended, and the storage is wiped before `hold` is released, so the sweep wakes up to
        // a service that is gone.
        service->~BookFileSyncService();
        place.fill(std::byte{0});
        hold = false;
        QCoro::waitFor(std::move(sweep));
        // No further call followed the one that was held, so nothing was sent. A use count of 1
        // shows that the factory's copy of the drive went with the service and the backend's copy
        // with the sweep.
        QCOMPARE(calls, 1);
        QVERIFY(drive->files.isEmpty());
        QCOMPARE(drive.use_count(), 1);
        QVERIFY(!d.state().readTable(SyncTable::books).find(QStringLiteral("b")));
    }

    // What the shelf sees through its file gate once sync is there.
    void theShelfSeesBackupsThroughItsGate()
    {
        SyncDevice d;
        d.credential = memoryCredential();
        const QByteArray bytes("book bytes");
        const Book local = addBook(d, QStringLiteral("local"), bytes);
        const Book cloud = addBook(d, QStringLiteral("cloud"), bytes);
        const Book nowhere = addBook(d, QStringLiteral("nowhere"), "x");
        QFile::remove(cloud.filePath);
        QFile::remove(nowhere.filePath);
        // The two books with equal bytes could share this backup, but the hash is recorded for the
        // cloud one alone. The third has neither file nor hash.
        d.drive->files.insert(QStringLiteral("/DaVerevo/files/") + shaOf(bytes) + QStringLiteral(".epub"),
                              {bytes, QStringLiteral("e"), {}});
        QCoro::waitFor(d.state().recordFileMeta(cloud.id, shaOf(bytes), bytes.size()));

        CloudBookFileGate gate(d.sync->bookFiles());
        // Calls go through the base class, as the shelf would make them, so the gate's overrides
        // and forwarded signals are what is tested.
        BookFileGate &shelf = gate;
        const QHash<QString, BookFileAvailability> availability =
            QCoro::waitFor(shelf.inspectAvailability({local, cloud, nowhere}));
        QCOMPARE(availability.value(local.id), BookFileAvailability::localReady);
        QCOMPARE(availability.value(cloud.id), BookFileAvailability::cloudOnly);
        QCOMPARE(availability.value(nowhere.id), BookFileAvailability::missing);
        QVERIFY(QCoro::waitFor(shelf.hasCloudBackup(cloud.id)));

        QSignalSpy downloading(&shelf, &BookFileGate::downloadingChanged);
        QVERIFY(QCoro::waitFor(shelf.ensureLocalFile(cloud)));
        QVERIFY(QFile::exists(cloud.filePath));
        QCOMPARE(downloading.count(), 2);
        QVERIFY(!QCoro::waitFor(shelf.ensureLocalFile(nowhere)));
    }

    // The recorded hash alone is not enough to delete the only local copy.
    void evictionNeedsACredentialAndTheListedBackup()
    {
        SyncDevice d;
        const Book book = addBook(d, QStringLiteral("b"), "bytes");
        // Eviction is tried in three states with the hash already recorded: no credential, a
        // credential but an empty drive, and at last a real backup after uploadBook. The first two
        // must leave the file where it is.
        QCoro::waitFor(d.state().recordFileMeta(QStringLiteral("b"), shaOf("bytes"), 5));
        QVERIFY(!QCoro::waitFor(d.sync->bookFiles().evictLocalFile(book)));
        QVERIFY(QFile::exists(book.filePath));

        d.credential = memoryCredential();
        QVERIFY(!QCoro::waitFor(d.sync->bookFiles().evictLocalFile(book)));
        QVERIFY(QFile::exists(book.filePath));

        QCoro::waitFor(d.sync->bookFiles().uploadBook(book));
        QVERIFY(QCoro::waitFor(d.sync->bookFiles().evictLocalFile(book)));
        QVERIFY(!QFile::exists(book.filePath));
        QCOMPARE(QCoro::waitFor(d.sync->bookFiles().inspectAvailability({book})).value(QStringLiteral("b")), BookFileAvailability::cloudOnly);

        Book unknown = book;
        unknown.id = QStringLiteral("never-backed-up");
        QVERIFY(!QCoro::waitFor(d.sync->bookFiles().evictLocalFile(unknown)));
    }

    void theRepublishMarksSyncedBooksWithAHashOnce()
    {
        SyncDevice d;
        SyncStateStore &state = d.state();
        const QString hash = shaOf("x");
        // Four entries start as synced at revision 3. After the steps below, one is pending, one
        // is removed remotely and one has no hash, which leaves `synced` as the single entry to
        // mark.
        for (const QString &id : {QStringLiteral("synced"), QStringLiteral("pending"), QStringLiteral("removed"),
                                  QStringLiteral("no-hash")}) {
            QCoro::waitFor(state.markSynced(SyncTable::books, id, QStringLiteral("e"), 3, QStringLiteral("t")));
        }
        for (const QString &id : {QStringLiteral("synced"), QStringLiteral("pending"), QStringLiteral("removed")}) {
            QCoro::waitFor(state.recordFileMeta(id, hash, 1));
        }
        QCoro::waitFor(state.markLocalChange(SyncTable::books, QStringLiteral("pending")));
        QCoro::waitFor(state.markRemoteRemoved(SyncTable::books, QStringLiteral("removed"), {}, 3, QStringLiteral("t")));

        // The return value is the number of entries marked. Marking raises the revision from 3 to
        // 4, and a second run finds nothing left to do.
        QCOMPARE(QCoro::waitFor(FileMetaRepublisher::runOnce(state, *d.box.preferences)), 1);
        QVERIFY(state.readTable(SyncTable::books).find(QStringLiteral("synced"))->isPending());
        QCOMPARE(state.readTable(SyncTable::books).find(QStringLiteral("synced"))->revision, 4);
        QVERIFY(!state.readTable(SyncTable::books).find(QStringLiteral("no-hash"))->isPending());
        QCOMPARE(QCoro::waitFor(FileMetaRepublisher::runOnce(state, *d.box.preferences)), 0);
    }
};

WRENLY_TEST(BookFileSyncTest)
#include "book_file_sync_test.moc"
