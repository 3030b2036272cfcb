/*
 * Runs the sync controller as a whole, mostly over an in-memory drive with a fake clock, and once
 * over a fake Baidu Pan service. Applying a complete credential builds a backend and an engine
 * each for books, highlights and sessions, and starts a pass whose engines each leave an entry in
 * the session log. The tests then change the library, the credential or the clock and read the
 * result from the drive's files, the stored sync state, the log and the controller's status. Work
 * goes on in the event loop, so they settle or retry before checking. The last tests cover the
 * work folder and the connection test, which need no controller.
 */
#include "test_registry.h"

#include "sync_test_support.h"

#include "features/agent/sync/book_sync_codec.h"
#include "features/agent/sync/cloud_backend_factory.h"
#include "features/agent/sync/highlights_sync_store.h"
#include "features/library/screens/library_services.h"
#include "features/library/screens/library_view_model.h"
#include "features/reader/reading_session_tracker.h"

#include "baidu_fake.h"

#include "cloud/baidu/baidu_oauth_token_manager.h"
#include "cloud/baidu/baidu_pan_backend.h"
#include "cloud/s3_provider_adapter.h"
#include "cloud/webdav_provider_adapter.h"

#include <QCoroTimer>
#include <QSignalSpy>

using namespace wren;
using namespace wren::testing;
using morvik::OrderedJson;
using morvik::SyncPhase;

namespace {

// The log has one entry per engine, not per pass. A single pass over books, highlights and
// sessions therefore shows its trigger three times.
QStringList triggersOf(SyncDevice &d)
{
    QStringList triggers;
    for (const OrderedJson &entry : d.sync->sessionLog().recent()) {
        triggers.append(morvik::jsonText(entry, "trigger"));
    }
    return triggers;
}

// Advances the fake clock in steps, letting the event loop run between them,
// so timers fire and the work they start gets done.
void advanceClock(SyncDevice &d, std::chrono::milliseconds by)
{
    const auto step = std::chrono::milliseconds(500);
    for (auto done = std::chrono::milliseconds(0); done < by; done += step) {
        // The last step is cut to what remains, so the clock never overshoots: 700 ms is done as
        // 500 and then 200.
        d.box.clock.advance(std::min(step, by - done));
        SyncDevice::settle(2);
    }
    SyncDevice::settle(20);
}

// The added time is fixed, so two calls with the same id give equal books. The path is a
// placeholder; these tests deal with records and not with the contents of book files.
Book storedBook(const QString &id)
{
    Book book;
    book.id = id;
    book.title = QStringLiteral("书 ") + id;
    book.filePath = QStringLiteral("/nowhere/") + id + QStringLiteral(".epub");
    book.addedAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    return book;
}

} // namespace

class SyncControllerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void theSameCredentialBuildsOnceAndNoneTearsDown()
    {
        SyncDevice d;
        d.credential = memoryCredential();
        d.connect();
        QVERIFY(d.controller().isActive());
        // One entry for each of the three engines, all from the single pass that applying the
        // credential starts.
        QCOMPARE(triggersOf(d), (QStringList{QStringLiteral("凭据生效"), QStringLiteral("凭据生效"), QStringLiteral("凭据生效")}));

        const size_t made = d.backends.size();
        // A second credential object with equal content is recognized by value. No new backends
        // are made, so the running engines are kept.
        QCoro::waitFor(d.controller().applyCredential(memoryCredential()));
        QCOMPARE(d.backends.size(), made);

        // An address alone is not enough for WebDAV. An incomplete credential is treated like
        // none: sync turns off, the status returns to idle, and activeChanged is emitted once.
        const morvik::CloudCredential incomplete(QStringLiteral("webdav"), OrderedJson{{"serverUrl", "https://x"}});
        QSignalSpy active(&d.controller(), &ReaderSyncController::activeChanged);
        QCoro::waitFor(d.controller().applyCredential(incomplete));
        QVERIFY(!d.controller().isActive());
        QCOMPARE(d.controller().status().value(), morvik::SyncUiState::idle());
        QCOMPARE(active.count(), 1);
        for (const auto &backend : d.backends) {
            QVERIFY(backend->disposed);
        }
        // Without engines a manual pass only looks after the book files.
        d.syncNow();
        // Still the three entries from connecting, so the manual pass above ran no engine.
        QCOMPARE(d.sync->sessionLog().recent().size(), size_t(3));
    }

    // Changes made while sync is off are recorded, so the next pass uploads
    // the deletion instead of bringing the book back from the drive.
    void changesWhileSyncIsOffAreRecorded()
    {
        // The test holds the drive itself, so it can read the files there directly.
        auto drive = std::make_shared<morvik::MemoryCloudDrive>();
        SyncDevice d(drive);
        d.credential = memoryCredential();
        QCoro::waitFor(d.repository().saveBooks({storedBook(QStringLiteral("keep")), storedBook(QStringLiteral("gone"))}));
        d.connect();
        // One file per book, keep.json and gone.json.
        QCOMPARE(drive->files.size(), 2);

        // This turns off the controller alone. The credential held by the device stays set, which
        // is what lets connect() start sync again further down.
        QCoro::waitFor(d.controller().applyCredential(std::nullopt));
        QCoro::waitFor(d.repository().deleteBook(storedBook(QStringLiteral("gone"))));
        QCoro::waitFor(d.repository().updateBookMetadata(QStringLiteral("keep"), QStringLiteral("新书名"), QString()));
        SyncDevice::settle();
        // The book has left the library, but its state entry stays and is marked removed. Without
        // that entry the next pass would see a file on the drive with no local counterpart and
        // fetch it.
        QVERIFY(d.state().readTable(SyncTable::books).find(QStringLiteral("gone"))->removed);

        d.connect();
        // The file is not deleted from the drive. It is overwritten with a record marked removed,
        // which other devices can read.
        const OrderedJson gone = *morvik::parseJson(drive->files.value(QStringLiteral("/DaVerevo/books/gone.json")).bytes);
        QCOMPARE(gone["removed"], OrderedJson(true));
        const OrderedJson kept = *morvik::parseJson(drive->files.value(QStringLiteral("/DaVerevo/books/keep.json")).bytes);
        QCOMPARE(kept["title"], OrderedJson("新书名"));
        // Just "keep" is left in storage, so the deleted book was not pulled back.
        QCOMPARE(d.box.storage->readRaw().size(), size_t(1));
    }

    // Books pull 2, highlights push 1 and sessions fail: the pass shows the
    // sessions failure.
    void aFailureOfAnyEngineIsWhatThePassShows()
    {
        auto drive = std::make_shared<morvik::MemoryCloudDrive>();
        SyncDevice d(drive);
        // The folder does not matter, because the file path is not part of the encoded record.
        const BookSyncCodec codec(QStringLiteral("/x"));
        for (const QString &id : {QStringLiteral("r1"), QStringLiteral("r2")}) {
            BookSyncRow row;
            row.id = id;
            row.record = storedBook(id);
            row.updatedAt = QStringLiteral("2025-01-01T00:00:00.000Z");
            // Puts a record on the drive as another device would have left it, with an etag for
            // this version of the file.
            drive->files.insert(QStringLiteral("/DaVerevo/books/") + id + QStringLiteral(".json"),
                                {morvik::dumpJson(codec.encode(row)), QStringLiteral("e-") + id, {}});
        }
        QCoro::waitFor(d.repository().saveBooks({storedBook(QStringLiteral("local"))}));
        Highlight h;
        h.id = QStringLiteral("h");
        h.bookId = QStringLiteral("local");
        h.cfiRange = QStringLiteral("c");
        h.createdAt = QDateTime::fromMSecsSinceEpoch(1);
        QCoro::waitFor(d.box.highlights->upsertSilent(QStringLiteral("local"), h));
        bool sessionsDown = true;
        d.onBackend = [&d, &sessionsDown](morvik::MemoryCloudBackend &backend) {
            // The hook runs before the new backend joins the list. A size of two therefore means
            // that the third one is being made, the backend of the sessions engine.
            if (d.backends.size() == 2) {
                // The flag is captured by reference, so the same backend works again once the test
                // clears it; no rebuild is needed.
                backend.beforeCall = [&sessionsDown](QString, QString) -> QCoro::Task<> {
                    if (sessionsDown) {
                        throw std::runtime_error("连接被拒绝");
                    }
                    co_return;
                };
            }
        };
        d.credential = memoryCredential();
        d.connect();
        QSignalSpy finished(&d.controller(), &ReaderSyncController::passFinished);
        // Connecting has already run a pass. The spy is created after it and so counts this manual
        // pass alone.
        QCoro::waitFor(d.controller().syncNow());
        const morvik::SyncUiState status = d.controller().status().value();
        QCOMPARE(status.phase, SyncPhase::failed);
        QVERIFY(status.result && status.result->error);
        QVERIFY(!status.quiet);
        const std::vector<OrderedJson> log = d.sync->sessionLog().recent();
        // The newest entry comes first. It belongs to the sessions engine, the last of the three
        // to run.
        QCOMPARE(morvik::jsonText(log.front(), "trigger"), QStringLiteral("手动"));
        QVERIFY(!log.front()["ok"].get<bool>());
        // The signal comes once for the pass, not once for each engine.
        QCOMPARE(finished.count(), 1);

        // Something moved and nothing failed: ok with the sums.
        sessionsDown = false;
        // One new book is the only change, so the sum over the three engines is 1.
        QCoro::waitFor(d.repository().appendBooks({storedBook(QStringLiteral("new"))}));
        QCoro::waitFor(d.controller().syncNow());
        QCOMPARE(d.controller().status().value().phase, SyncPhase::ok);
        QCOMPARE(d.controller().status().value().result->pushed, 1);
        QCOMPARE(d.controller().status().value().result->trigger, QStringLiteral("手动"));
        // Then nothing moves: idle.
        QCoro::waitFor(d.controller().syncNow());
        QCOMPARE(d.controller().status().value(), morvik::SyncUiState::idle());
    }

    // What a pass pulls shows on the shelf at once, not at the next switch of
    // section: reading progress made on another machine, and a book added there.
    void aPassThatPulledChangesRefreshesTheShelf()
    {
        // Both devices work on the same drive, which makes them two machines of one user.
        auto drive = std::make_shared<morvik::MemoryCloudDrive>();
        SyncDevice other(drive);
        SyncDevice d(drive);
        other.credential = memoryCredential();
        d.credential = memoryCredential();
        QCoro::waitFor(other.repository().saveBooks({storedBook(QStringLiteral("a"))}));
        other.activate();
        other.connect();
        d.activate();
        d.connect();

        LibraryServices library(d.box.context());
        // Links the sync to this library's services, so that a pass with pulled changes can
        // refresh the screens that use them.
        d.sync->refreshScreensOf(library);
        LibraryViewModel shelf;
        shelf.setLibrary(&library);
        QCoro::waitFor(shelf.reload());
        QCOMPARE(shelf.bookList().size(), 1);
        QCOMPARE(shelf.bookList().front().lastPercentage, 0.0);

        // BookRepository::onBookAdded is a static hook shared by the two devices in this process.
        // The device that is about to act has to be activated first.
        other.activate();
        QCoro::waitFor(other.repository().updateBookProgress(QStringLiteral("a"), QStringLiteral("epubcfi(/6/8)"), 0.42));
        const Book added = storedBook(QStringLiteral("b"));
        QCoro::waitFor(other.repository().appendBooks({added}));
        BookRepository::onBookAdded(added);
        other.syncNow();
        d.activate();
        // Created after the first pass, so it counts only what comes from here on. The progress
        // and the added book arrive in one pass and raise the signal once.
        QSignalSpy pulled(&d.controller(), &ReaderSyncController::changesPulled);
        d.syncNow();
        QCOMPARE(pulled.count(), 1);
        // The shelf reloads asynchronously after the signal, so its size is awaited. The progress
        // can be compared directly once the second book is there.
        QTRY_COMPARE(shelf.bookList().size(), 2);
        QCOMPARE(shelf.bookList().front().lastPercentage, 0.42);

        // A pass that brings nothing leaves the screens alone.
        d.syncNow();
        QCOMPARE(pulled.count(), 1);
    }

    void progressSavesLeadToOnePassThirtySecondsAfterTheLast()
    {
        SyncDevice d;
        d.credential = memoryCredential();
        QCoro::waitFor(d.repository().saveBooks({storedBook(QStringLiteral("b"))}));
        d.connect();
        // Ten saves five seconds apart take 50 seconds, longer than the delay of 30. A timer that
        // was not restarted by each save would have fired inside the loop.
        for (int i = 0; i < 10; ++i) {
            QCoro::waitFor(d.repository().updateBookProgress(QStringLiteral("b"), QStringLiteral("cfi-%1").arg(i), i / 10.0));
            advanceClock(d, std::chrono::seconds(5));
        }
        QVERIFY(!triggersOf(d).contains(QStringLiteral("阅读进度")));
        // Five seconds have passed since the last save, and 26 more make 31. The three entries are
        // one pass, one for each engine.
        advanceClock(d, std::chrono::seconds(26));
        QTRY_COMPARE(triggersOf(d).count(QStringLiteral("阅读进度")), 3);
        // The entry is no longer pending, so the pass really uploaded the progress.
        QVERIFY(!d.state().readTable(SyncTable::books).find(QStringLiteral("b"))->isPending());
    }

    void focusPassesAreThirtySecondsApart()
    {
        SyncDevice d;
        // Without a credential, gaining focus does nothing and leaves no log entry.
        QCoro::waitFor(d.controller().syncOnWindowFocus());
        QVERIFY(d.sync->sessionLog().recent().empty());
        d.credential = memoryCredential();
        d.connect();
        QCoro::waitFor(d.controller().syncOnWindowFocus());
        // Ten seconds after the first focus pass is too early, so the count stays at the three
        // entries of that pass.
        d.box.clock.advance(std::chrono::seconds(10));
        QCoro::waitFor(d.controller().syncOnWindowFocus());
        QCOMPARE(triggersOf(d).count(QStringLiteral("窗口获焦")), 3);
        // 10 + 21 = 31 seconds since the first focus pass. The refused attempt in between did not
        // restart the wait; counted from there, just 21 seconds would have passed.
        d.box.clock.advance(std::chrono::seconds(21));
        QCoro::waitFor(d.controller().syncOnWindowFocus());
        QCOMPARE(triggersOf(d).count(QStringLiteral("窗口获焦")), 6);
    }

    void deletingABookRecordsItsHighlightsToo()
    {
        SyncDevice d;
        Book book = storedBook(QStringLiteral("b"));
        // Four highlights, h0 to h3, are attached to the book and then stored separately as well.
        for (int i = 0; i < 4; ++i) {
            Highlight h;
            h.id = QStringLiteral("h%1").arg(i);
            h.bookId = book.id;
            h.cfiRange = QStringLiteral("c%1").arg(i);
            h.createdAt = QDateTime::fromMSecsSinceEpoch(i + 1);
            book.highlights.append(h);
        }
        for (const Highlight &h : book.highlights) {
            QCoro::waitFor(d.box.highlights->upsertSilent(book.id, h));
        }
        // The book's copy has not caught up with the last highlight stored.
        book.highlights.removeLast();
        // The handler returns before its work is finished, and the deletion goes on in the event
        // loop. That leaves a window for the listings below.
        d.controller().changeHandlers().bookDeleted(book);
        // A pass may list the highlights at any moment of the deletion: none
        // of them may then look like an alive highlight waiting for upload.
        HighlightsSyncStore store(*d.box.highlights, *d.box.storage, d.state(), d.box.clock);
        std::vector<QCoro::Task<std::vector<HighlightSyncRow>>> listings;
        // Each listing starts a little further into the deletion, since the event loop runs
        // between them. They are awaited afterwards, so many are in flight together.
        for (int i = 0; i < 20; ++i) {
            listings.push_back(store.getAllIncludingRemoved());
            SyncDevice::settle(1);
        }
        for (QCoro::Task<std::vector<HighlightSyncRow>> &listing : listings) {
            for (const HighlightSyncRow &row : QCoro::waitFor(std::move(listing))) {
                // A row may show as removed, or as alive but not pending. Alive and pending would
                // make a pass upload a highlight that is being deleted.
                QVERIFY2(row.removed || row.syncStatus != SyncStateEntry::kPending, qPrintable(row.id));
            }
        }
        // Waits for both outcomes, no highlights left for the book and four state entries. The
        // fourth is h3, which the book's copy did not contain.
        QTRY_VERIFY(QCoro::waitFor(d.box.highlights->loadByBook(QStringLiteral("b"))).isEmpty()
                    && d.state().readTable(SyncTable::highlights).size() == 4);
        const SyncStateTable books = d.state().readTable(SyncTable::books);
        QCOMPARE(books.ids(), QStringList{QStringLiteral("b")});
        QVERIFY(books.find(QStringLiteral("b"))->removed);
        // The state entry keeps the encoded record, because the book is no longer there to encode
        // when the upload comes.
        QCOMPARE((*books.find(QStringLiteral("b"))->wire)["removed"], OrderedJson(true));
        const SyncStateTable highlights = d.state().readTable(SyncTable::highlights);
        QCOMPARE(highlights.ids(),
                 (QStringList{QStringLiteral("h0"), QStringLiteral("h1"), QStringLiteral("h2"), QStringLiteral("h3")}));
        for (const QString &id : highlights.ids()) {
            QVERIFY(highlights.find(id)->removed && highlights.find(id)->isPending());
            // The tombstone of a highlight still names its book, although both are gone from the
            // library.
            QCOMPARE((*highlights.find(id)->wire)["bookId"], OrderedJson("b"));
        }
    }

    void readingSessionsAreMarkedWhenWritten()
    {
        SyncDevice d;
        // The hook is static and is set as part of creating the device. The test calls it by hand
        // in place of a tracker that writes a session.
        QVERIFY(ReadingSessionTracker::onSessionWritten);
        ReadingSessionTracker::onSessionWritten(QStringLiteral("rs-1"));
        SyncDevice::settle();
        // The first write of a session gives revision 1, and the entry is recorded although no
        // credential is set.
        QCOMPARE(d.state().readTable(SyncTable::sessions).find(QStringLiteral("rs-1"))->revision, 1);
    }

    void theDeviceIdIsMadeOnceFromTimeAndChance()
    {
        SyncDevice d;
        const QString id = d.controller().deviceId();
        // At least one digit of time followed by four characters of chance.
        QVERIFY(id.size() >= 5);
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-z]+$")).match(id).hasMatch());
        // The time part is the clock's microseconds in base 36, whose digits are 0-9 and a-z. It
        // must be the text before the last four characters.
        const QString time = QString::number(quint64(d.box.clock.nowMs()) * 1000, 36);
        QCOMPARE(id.left(id.size() - 4), time);
        // Storing the id happens asynchronously, so the event loop runs before the preferences are
        // read.
        SyncDevice::settle();
        QCOMPARE(d.controller().deviceId(), id);
        QCOMPARE(d.box.preferences->getString(ReaderSyncController::kDeviceIdKey), id);
    }

    // Clearing the credential while a pass waits on the drive lets the pass
    // end on its own engines and backends; nothing is used after disposal.
    void aPassOutlivesTheTeardownOfItsEngines()
    {
        SyncDevice d;
        QCoro::waitFor(d.repository().saveBooks({storedBook(QStringLiteral("b"))}));
        bool hold = true;
        d.onBackend = [&hold](morvik::MemoryCloudBackend &backend) {
            // Every call to the drive waits in this loop until the flag is cleared. It sleeps in
            // real time, so the fake clock does not have to move.
            backend.beforeCall = [&hold](QString, QString) -> QCoro::Task<> {
                while (hold) {
                    co_await QCoro::sleepFor(std::chrono::milliseconds(5));
                }
            };
        };
        d.credential = memoryCredential();
        // Returns while the pass it started is still held, so applying a credential does not wait
        // for the drive.
        QCoro::waitFor(d.controller().applyCredential(d.credential));
        SyncDevice::settle(20);
        QCOMPARE(d.controller().status().value().phase, SyncPhase::syncing);
        QCoro::waitFor(d.controller().applyCredential(std::nullopt));
        QCOMPARE(d.controller().status().value(), morvik::SyncUiState::idle());
        // The status is idle at once, but the running pass still uses its backends, so they may
        // not be disposed yet.
        QVERIFY(!d.backends.front()->disposed);
        hold = false;
        SyncDevice::settle(200);
        // With the pass over, its engines are released and the backends are both disposed and
        // destroyed.
        for (const auto &backend : d.backends) {
            QVERIFY(backend->disposed && backend->destroyed);
        }
        // The pass ended and was logged, but the state of a sync that is off stays idle.
        QCOMPARE(d.controller().status().value(), morvik::SyncUiState::idle());
        QVERIFY(!d.sync->sessionLog().recent().empty());
        for (const OrderedJson &entry : d.sync->sessionLog().recent()) {
            QVERIFY2(entry["ok"].get<bool>(), morvik::dumpJson(entry).constData());
        }
    }

    // A token refreshed in the middle of a pass saves a new credential: the
    // engines built for it wait for that pass to end before they touch the
    // drive, and the old pass is neither cut nor left without its backend.
    void enginesOfARefreshedCredentialWaitForTheRunningPass()
    {
        SyncDevice d;
        QCoro::waitFor(d.repository().saveBooks({storedBook(QStringLiteral("b"))}));
        bool hold = true;
        bool newEngineCalledWhileHeld = false;
        d.onBackend = [&](morvik::MemoryCloudBackend &backend) {
            // The list holds the backends made so far, so sizes 0 to 2 belong to the first
            // credential. The value is captured by copy because the list has grown by the time a
            // call comes.
            const bool firstCredential = d.backends.size() < 3;
            backend.beforeCall = [&, firstCredential](QString, QString) -> QCoro::Task<> {
                // The flag can be set only while the first pass is held. Calls by the new engines
                // after that are expected and leave it alone.
                if (!firstCredential && hold) {
                    newEngineCalledWhileHeld = true;
                }
                while (firstCredential && hold) {
                    co_await QCoro::sleepFor(std::chrono::milliseconds(5));
                }
            };
        };
        d.credential = memoryCredential();
        QCoro::waitFor(d.controller().applyCredential(d.credential));
        SyncDevice::settle(20);

        OrderedJson fields = d.credential->fields();
        // A changed field makes the credential differ from the current one, which leads to a
        // rebuild instead of being ignored as equal.
        fields["password"] = "pw-refreshed";
        const morvik::CloudCredential refreshed(QStringLiteral("webdav"), fields);
        QCoro::waitFor(d.controller().applyCredential(refreshed));
        QVERIFY(d.controller().isActive());
        // Three old backends and three new ones exist side by side, because the old pass still
        // needs its own.
        QCOMPARE(d.backends.size(), size_t(6));
        // Local changes meanwhile do not start the new engines' own passes either.
        QCoro::waitFor(d.repository().updateBookMetadata(QStringLiteral("b"), QStringLiteral("新书名"), QString()));
        advanceClock(d, std::chrono::seconds(3));
        QVERIFY(!newEngineCalledWhileHeld);
        QVERIFY(!d.backends.front()->disposed);

        hold = false;
        // The old books pass, then the new pass over all three engines.
        QTRY_VERIFY_WITH_TIMEOUT(d.sync->sessionLog().recent().size() >= 4, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(d.backends[0]->destroyed, 5000);
        QVERIFY(!newEngineCalledWhileHeld);
        // The first three backends are retired, while the three of the refreshed credential stay
        // in use.
        for (size_t i = 0; i < 6; ++i) {
            const bool retired = i < 3;
            QCOMPARE(d.backends[i]->disposed, retired);
            QCOMPARE(d.backends[i]->destroyed, retired);
        }
        const std::vector<OrderedJson> log = d.sync->sessionLog().recent();
        for (const OrderedJson &entry : log) {
            QVERIFY2(entry["ok"].get<bool>(), morvik::dumpJson(entry).constData());
        }
        // The title was changed while the first pass was held, and it still reaches the drive.
        const OrderedJson pushed = *morvik::parseJson(d.drive->files.value(QStringLiteral("/DaVerevo/books/b.json")).bytes);
        QCOMPARE(pushed["title"], OrderedJson("新书名"));
    }

    // The same over Baidu Pan: the first call of the first pass finds the
    // token about to expire, the refresh saves a new credential and the kit
    // applies it at once. The pass goes on with the new token, the rebuilt
    // engines follow it, and the single-use refresh token is spent once.
    void aBaiduTokenRefreshedInAPassHandsOverToTheRebuiltEngines()
    {
        cloudtest::BaiduFake fake;
        std::shared_ptr<morvik::BaiduOAuthTokenManager> tokens;
        SyncDeviceSetup setup;
        // The token manager is captured by reference and created further down, because its
        // callback needs the device. That works because the factory is not called until a
        // credential is applied.
        setup.backendFactory = [&fake, &tokens](const morvik::CloudCredential &) -> std::unique_ptr<morvik::CloudBackend> {
            return std::make_unique<morvik::BaiduPanBackend>(tokens, morvik::BaiduPanHosts{fake.base(), fake.base()});
        };
        SyncDevice d(std::make_shared<morvik::MemoryCloudDrive>(), setup);
        int applied = 0;
        tokens = std::make_shared<morvik::BaiduOAuthTokenManager>(
            fake.apiBase(), [&d, &applied](std::optional<morvik::CloudCredential> saved) -> QCoro::Task<> {
                ++applied;
                d.credential = saved;
                co_await d.controller().applyCredential(saved);
            });
        QCoro::waitFor(d.repository().saveBooks({storedBook(QStringLiteral("b"))}));
        // Uses the real clock, not the device's fake one. An hour ahead is already near enough to
        // expiry for a refresh, as the counts below show.
        const qint64 inAnHour = QDateTime::currentMSecsSinceEpoch() + 3'600'000;
        d.credential = morvik::CloudCredential(QStringLiteral("baidu"),
                                               OrderedJson{{"accessToken", fake.accessToken()},
                                                           {"refreshToken", fake.refreshToken()},
                                                           {"expiresAt", std::to_string(inAnHour)},
                                                           {"sandboxRoot", "/apps/Wrenly"},
                                                           {"app", "reader"}});

        QSignalSpy passes(&d.controller(), &ReaderSyncController::passFinished);
        QCoro::waitFor(d.controller().applyCredential(d.credential));
        // Two passes are expected, the one in which the refresh happens and the one of the rebuilt
        // engines.
        QTRY_VERIFY_WITH_TIMEOUT(passes.count() >= 2, 20000);
        SyncDevice::settle(50);

        // One save and one refresh. A second refresh would mean that the rebuilt engines spent the
        // refresh token again instead of using the new tokens.
        QCOMPARE(applied, 1);
        QCOMPARE(fake.refreshCalls(), 1);
        QVERIFY(d.controller().isActive());
        // The device ends up with the access token the service currently accepts.
        QCOMPARE(morvik::toStd(d.credential->text("accessToken")), fake.accessToken());
        const std::vector<OrderedJson> log = d.sync->sessionLog().recent();
        QVERIFY(log.size() >= 4);
        for (const OrderedJson &entry : log) {
            QVERIFY2(entry["ok"].get<bool>(), morvik::dumpJson(entry).constData());
        }
        // The path is made of the sandbox root from the credential, the default work folder and
        // the record's own path.
        QVERIFY(fake.files().contains("/apps/Wrenly/DaVerevo/books/b.json"));
        QCOMPARE(d.controller().status().value().phase == SyncPhase::failed, false);
    }

    void workFoldersAndConnectionTests_data()
    {
        QTest::addColumn<QString>("workDir");
        QTest::addColumn<QString>("expected");
        // A null string stands for a credential without the member, a case apart from the blank
        // text in the next row. Both give the default folder.
        QTest::newRow("absent") << QString() << "/DaVerevo";
        QTest::newRow("blank") << "   " << "/DaVerevo";
        QTest::newRow("slashes and blanks") << " /notes/reader/ " << "/notes/reader";
        // Slashes alone name the root of the drive. They are not taken as blank, so the default
        // does not apply.
        QTest::newRow("only slashes") << "///" << "/";
        QTest::newRow("relative") << "a/b" << "/a/b";
    }
    void workFoldersAndConnectionTests()
    {
        QFETCH(QString, workDir);
        QFETCH(QString, expected);
        OrderedJson fields{{"serverUrl", "https://dav.example.com"}};
        // The member is added only for a non-null column, which keeps "absent" different from
        // "blank".
        if (!workDir.isNull()) {
            fields["workDir"] = morvik::toStd(workDir);
        }
        QCOMPARE(cloudWorkDir(morvik::CloudCredential(QStringLiteral("webdav"), fields)), expected);
    }

    void theConnectionTestNeverThrows()
    {
        const morvik::WebDavProviderAdapter webdav;
        const morvik::S3ProviderAdapter s3;
        int made = 0;
        // Returns a backend factory whose backend is reachable or not as asked. The counter shows
        // whether a backend was built at all.
        auto memory = [&made](bool reachable) {
            return [&made, reachable](const morvik::CloudCredential &) -> std::unique_ptr<morvik::CloudBackend> {
                ++made;
                auto backend = std::make_unique<morvik::MemoryCloudBackend>();
                backend->reachable = reachable;
                return backend;
            };
        };
        // The password is missing, so the test ends with a message before the factory is called;
        // the counter stays at 0.
        morvik::CloudCredential noPassword(QStringLiteral("webdav"), OrderedJson{{"serverUrl", "https://d"}, {"username", "u"}});
        morvik::CloudTestResult result = QCoro::waitFor(testCloudConnection(webdav, noPassword, memory(true)));
        QCOMPARE(result.message, QStringLiteral("配置还不完整，请填齐再测试"));
        QCOMPARE(made, 0);
        result = QCoro::waitFor(testCloudConnection(webdav, memoryCredential(), memory(true)));
        QVERIFY(result.ok);
        QCOMPARE(result.message, QStringLiteral("连接成功"));
        result = QCoro::waitFor(testCloudConnection(webdav, memoryCredential(), memory(false)));
        QCOMPARE(result.message, QStringLiteral("连接失败：请检查服务地址、账号与应用密码"));
        // The same credential as above but another adapter gives other words, so the advice after
        // a failure comes from the adapter.
        result = QCoro::waitFor(testCloudConnection(s3, memoryCredential(), memory(false)));
        QCOMPARE(result.message, QStringLiteral("连接失败：请检查各项配置"));
        // Here the factory itself throws instead of returning an unreachable backend. The
        // exception is turned into a failed result that carries its text.
        const auto throwing = [](const morvik::CloudCredential &) -> std::unique_ptr<morvik::CloudBackend> {
            throw std::runtime_error("无法连接");
        };
        result = QCoro::waitFor(testCloudConnection(webdav, memoryCredential(), throwing));
        QVERIFY(!result.ok);
        QCOMPARE(result.message, QStringLiteral("连接失败：无法连接"));
    }
};

WRENLY_TEST(SyncControllerTest)
#include "sync_controller_test.moc"
