/*
 * Keeps one set of sync engines per cloud credential and turns local changes into passes.
 * Repository callbacks first record a change in the sync state, then schedule the engines;
 * applyCredential builds the set and teardown retires it. Timed, focus, manual and first passes
 * all go through syncAll, which waits for retired passes, runs books, highlights and sessions in
 * turn and sums them into one status. Because coroutines resume after the set or the controller
 * may be gone, they check a QPointer first and then the generation counter that teardown raises.
 */
#include "reader_sync_controller.h"

#include "features/library/book_repository.h"
#include "features/reader/reading_session_tracker.h"
#include "log/unified_log.h"
#include "utils/detached_task.h"

#include <QPointer>
#include <QRandomGenerator>

namespace wren {

using morvik::OrderedJson;
using morvik::toStd;

namespace {

const QString kReaderSyncTag = QStringLiteral("ReaderSync");
// Not owned: the destructor clears it only when it still points at the object being destroyed.
ReaderSyncController *g_syncController = nullptr;

QString base36(quint64 value)
{
    return QString::number(value, 36).toLower();
}

} // namespace

// One credential's engines and what they share. The engines publish into a
// bus of their own that the controller follows while the set is current: a
// pass that outlives its set (the credential was cleared meanwhile) reports
// to the session log but no longer moves the status.
struct ReaderSyncController::EngineSet
{
    std::unique_ptr<morvik::SyncUiStateNotifier> bus = std::make_unique<morvik::SyncUiStateNotifier>();
    std::shared_ptr<morvik::SyncThrottle> throttle;
    std::shared_ptr<HighlightsSyncStore> highlights;
    std::shared_ptr<BooksSyncStore> books;
    std::shared_ptr<ReadingSessionsSyncStore> sessions;
};

// The timer comes from the clock in m_options, so m_options has to be declared before
// m_progressTimer: members are initialised in declaration order.
ReaderSyncController::ReaderSyncController(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_progressTimer(m_options.clock->createTimer())
{
    connect(m_progressTimer.get(), &morvik::Timer::timeout, this,
            [this] { morvik::runDetached(syncAll(QStringLiteral("阅读进度"), true), kReaderSyncTag); });
}

ReaderSyncController::~ReaderSyncController()
{
    teardown();
    // The callbacks are static and shared by the process, so only the controller that installed
    // them clears them. One that never did would otherwise cut off another's.
    if (m_bridgeInstalled) {
        BookRepository::onBookAdded = nullptr;
        BookRepository::onBookChanged = nullptr;
        BookRepository::onBookProgressSaved = nullptr;
        BookRepository::onBookDeleted = nullptr;
        HighlightRepository::onHighlightUpserted = nullptr;
        HighlightRepository::onHighlightRemoved = nullptr;
        ReadingSessionTracker::onSessionWritten = nullptr;
    }
    if (g_syncController == this) {
        g_syncController = nullptr;
    }
}

ReaderSyncController *ReaderSyncController::instance()
{
    return g_syncController;
}

void ReaderSyncController::setInstance(ReaderSyncController *controller)
{
    g_syncController = controller;
}

// Returns the stored id or makes one from the time and a random part. An empty stored value counts
// as none. The new id is returned at once, while its write to the preferences runs on detached.
QString ReaderSyncController::deviceId()
{
    const QString stored = m_options.preferences->getString(kDeviceIdKey).value_or(QString());
    if (!stored.isEmpty()) {
        return stored;
    }
    const quint64 micros = quint64(m_options.clock->nowMs()) * 1000;
    // The random part is padded to four digits, enough for its largest value, 65535, which is
    // "1ekf". At 1 ms with a random 35 the parts are "rs" (1000) and "000z", giving "rs000z".
    const QString id = base36(micros) + base36(QRandomGenerator::system()->bounded(65536)).rightJustified(4, QLatin1Char('0'));
    morvik::runDetached([](morvik::Preferences *preferences, QString value) -> QCoro::Task<> {
        co_await preferences->setString(kDeviceIdKey, value);
    }(m_options.preferences, id),
                        kReaderSyncTag);
    return id;
}

ReaderSyncController::ChangeHandlers ReaderSyncController::changeHandlers()
{
    // The handlers end up in static callbacks and can be called after this object is gone, so they
    // hold a QPointer and check it on each call.
    QPointer<ReaderSyncController> self(this);
    ChangeHandlers handlers;
    handlers.bookAdded = [self](const Book &book) {
        if (self) {
            self->markStructural(SyncTable::books, book.id);
            // The book's file travels apart from its record: the record goes through the books
            // engine, the file through bookFiles, which may be null.
            if (self->m_options.bookFiles) {
                morvik::runDetached(self->m_options.bookFiles->uploadBook(book), kReaderSyncTag);
            }
        }
    };
    handlers.bookChanged = [self](const QString &bookId) {
        if (self) {
            self->markStructural(SyncTable::books, bookId);
        }
    };
    handlers.bookProgressSaved = [self](const QString &bookId) {
        if (self) {
            self->onBookProgressChanged(bookId);
        }
    };
    handlers.bookDeleted = [self](const Book &book) {
        if (!self) {
            return;
        }
        // The book first, then its highlights: those of the book's copy of
        // them and those the database holds, which the copy can lag behind.
        // The rows go too: a row left behind would be listed as alive and
        // travel again, undoing the deletion elsewhere.
        QCoro::Task<> bookTombstone =
            self->m_options.stateStore->recordTombstone(SyncTable::books, book.id, self->bookTombstoneWire(book));
        QCoro::Task<> highlights =
            removeHighlightsOfBook(*self->m_options.highlights, *self->m_options.stateStore, book.id, book.highlights);
        // QCoro tasks start when they are called, so both removals are already under way here.
        // This coroutine only waits for them, so that the engines are scheduled once the
        // tombstones are recorded and not before.
        morvik::runDetached(
            [](QPointer<ReaderSyncController> self, QCoro::Task<> bookTombstone,
               QCoro::Task<> highlights) -> QCoro::Task<> {
                co_await std::move(bookTombstone);
                co_await std::move(highlights);
                if (self) {
                    self->scheduleStructural();
                }
            }(self, std::move(bookTombstone), std::move(highlights)),
            kReaderSyncTag);
    };
    handlers.highlightUpserted = [self](const QString &, const Highlight &h) {
        if (self) {
            self->markStructural(SyncTable::highlights, h.id);
        }
    };
    handlers.highlightRemoved = [self](const QString &, const Highlight &h) {
        if (!self) {
            return;
        }
        // The wire image is built during the call, as an argument, because h is a reference that
        // need not outlive the callback while the coroutine runs on. The state store is passed by
        // itself, so the tombstone is recorded even if the controller goes meanwhile.
        morvik::runDetached(
            [](QPointer<ReaderSyncController> self, SyncStateStore *state, QString id, OrderedJson wire) -> QCoro::Task<> {
                co_await state->recordTombstone(SyncTable::highlights, id, wire);
                if (self) {
                    self->scheduleStructural();
                }
            }(self, self->m_options.stateStore, h.id, HighlightSyncCodec().wireImage(h)),
            kReaderSyncTag);
    };
    handlers.sessionWritten = [self](const QString &sessionId) {
        if (self) {
            self->markStructural(SyncTable::sessions, sessionId);
        }
    };
    return handlers;
}

// Runs for every applied credential but installs once. The callbacks stay through teardown, so
// changes made while sync is off still reach the sync state and wait there for the next set of
// engines.
void ReaderSyncController::installBridge()
{
    if (m_bridgeInstalled) {
        return;
    }
    m_bridgeInstalled = true;
    ChangeHandlers handlers = changeHandlers();
    BookRepository::onBookAdded = std::move(handlers.bookAdded);
    BookRepository::onBookChanged = std::move(handlers.bookChanged);
    BookRepository::onBookProgressSaved = std::move(handlers.bookProgressSaved);
    BookRepository::onBookDeleted = std::move(handlers.bookDeleted);
    HighlightRepository::onHighlightUpserted = std::move(handlers.highlightUpserted);
    HighlightRepository::onHighlightRemoved = std::move(handlers.highlightRemoved);
    ReadingSessionTracker::onSessionWritten = std::move(handlers.sessionWritten);
}

void ReaderSyncController::markStructural(SyncTable table, const QString &id)
{
    // The lambda captures nothing and takes all it needs as parameters: those are copied into the
    // coroutine's frame, while captures would die with the temporary lambda at the first
    // suspension. Scheduling follows the recording, so a pass started by it finds the change
    // marked.
    morvik::runDetached(
        [](QPointer<ReaderSyncController> self, SyncStateStore *state, SyncTable table, QString id) -> QCoro::Task<> {
            co_await state->markLocalChange(table, id);
            if (self) {
                self->scheduleStructural();
            }
        }(this, m_options.stateStore, table, id),
        kReaderSyncTag);
}

// Takes the whole book, because the deletion callback is the last point here at which the record
// is at hand.
OrderedJson ReaderSyncController::bookTombstoneWire(const Book &book) const
{
    BookSyncRow row;
    row.id = book.id;
    row.record = book;
    row.syncStatus = SyncStateEntry::kSynced;
    row.removed = true;
    return BookSyncCodec(QString()).encode(row);
}

// Asks all three engines for an automatic pass, whichever table changed. With no engines set it
// does nothing, and the change stays recorded in the sync state.
void ReaderSyncController::scheduleStructural()
{
    if (retiredPassRunning()) {
        // One waiter is enough however many changes come while a retired pass runs: ten changes
        // still lead to one deferred call.
        if (!m_structuralDeferred) {
            m_structuralDeferred = true;
            morvik::runDetached(
                [](QPointer<ReaderSyncController> self) -> QCoro::Task<> {
                    co_await self->retiredPassesEnded();
                    if (self) {
                        // Cleared before the call, since another pass may have been retired
                        // meanwhile and the call must then be able to defer itself again.
                        self->m_structuralDeferred = false;
                        self->scheduleStructural();
                    }
                }(this),
                kReaderSyncTag);
        }
        return;
    }
    if (m_books) {
        m_books->scheduleAutoSync();
    }
    if (m_highlights) {
        m_highlights->scheduleAutoSync();
    }
    if (m_sessions) {
        m_sessions->scheduleAutoSync();
    }
}

// Progress is saved often while reading, so it does not schedule the engines directly. Each save
// restarts the timer, and the pass comes once kProgressDebounce has gone by without another save.
// The change is marked even when sync is off.
void ReaderSyncController::onBookProgressChanged(const QString &bookId)
{
    morvik::runDetached(m_options.stateStore->markLocalChange(SyncTable::books, bookId), kReaderSyncTag);
    m_progressTimer->stop();
    if (isActive()) {
        m_progressTimer->start(kProgressDebounce);
    }
}

// An absent or incomplete credential switches sync off; the one already in use changes nothing;
// another one replaces the whole set. The running engines are never altered in place.
QCoro::Task<> ReaderSyncController::applyCredential(std::optional<morvik::CloudCredential> credential)
{
    std::optional<QString> json;
    if (credential && credential->isComplete()) {
        json = QString::fromUtf8(morvik::dumpJson(credential->toJson()));
    }
    if (json && json == m_lastCredentialJson) {
        co_return;
    }
    teardown();
    if (!json) {
        co_return;
    }
    // Taken after teardown has raised the counter, so it names the set built below. If another
    // call replaces that set during the await further down, the numbers differ and this call
    // leaves the newer set alone.
    const quint64 generation = m_generation;
    QPointer<ReaderSyncController> self(this);
    try {
        auto engines = std::make_shared<EngineSet>();
        engines->throttle = std::make_shared<morvik::SyncThrottle>(*m_options.clock, m_options.throttleInterval);
        engines->highlights = std::make_shared<HighlightsSyncStore>(*m_options.highlights, *m_options.storage,
                                                                    *m_options.stateStore, *m_options.clock);
        // The books store's callbacks hold the highlights store weakly, so they do not prolong its
        // life: once the set and any running pass have let go of it, they do nothing.
        const std::weak_ptr<HighlightsSyncStore> highlightStore = engines->highlights;
        BooksSyncStore::Options books;
        books.dataDir = m_options.dataDir;
        books.storage = m_options.storage;
        books.stateStore = m_options.stateStore;
        books.cascadeBookRemoval = [highlightStore](QString bookId) -> QCoro::Task<> {
            if (const auto store = highlightStore.lock()) {
                co_await store->cascadeBookRemoval(bookId);
            }
        };
        // A pulled book may be what orphaned highlights were waiting for. They are placed in a
        // detached task that owns the store, so it lives until the placing is done even if the
        // credential is cleared meanwhile.
        books.onRemoteBook = [self, highlightStore](const Book &book) {
            if (const auto store = highlightStore.lock()) {
                morvik::runDetached(
                    [](std::shared_ptr<HighlightsSyncStore> store, QString id) -> QCoro::Task<> {
                        co_await store->placeOrphansFor(id);
                    }(store, book.id),
                    kReaderSyncTag);
            }
            if (self) {
                Q_EMIT self->remoteBookUpdated(book);
            }
        };
        engines->books = std::make_shared<BooksSyncStore>(std::move(books));
        engines->sessions = std::make_shared<ReadingSessionsSyncStore>(*m_options.database, *m_options.stateStore);

        const QString device = deviceId();
        const QString workDir = cloudWorkDir(*credential);
        // Called once per engine: each gets a backend of its own, while the throttle, the bus, the
        // device id and the work directory are shared. The prefix and the remote directory keep
        // the three apart in the preferences and on the drive.
        const auto settings = [&](QString prefix, QString remoteDir, morvik::MissingRemotePolicy policy) {
            morvik::CloudSyncEngineBase::Settings s;
            s.backend = m_options.backendFactory(*credential);
            s.credential = *credential;
            s.deviceId = device;
            s.isAutoSyncEnabled = [] { return true; };
            s.missingRemotePolicy = policy;
            s.onSessionRecord = [self](morvik::SyncSessionRecord record) -> QCoro::Task<> {
                if (self) {
                    co_await self->recordSession(std::move(record));
                }
            };
            s.prefsKeyPrefix = prefix;
            s.remoteDir = remoteDir;
            s.stateNotifier = engines->bus.get();
            s.throttle = engines->throttle;
            s.workDir = workDir;
            s.preferences = m_options.preferences;
            s.clock = m_options.clock;
            return s;
        };
        morvik::CloudSyncEngine<BookSyncRow>::Options bookOptions;
        // Assigns just the base part of the options, the settings common to all engines; the typed
        // store and codec are filled in after it.
        static_cast<morvik::CloudSyncEngineBase::Settings &>(bookOptions) =
            settings(QStringLiteral("books_"), QStringLiteral("books"), morvik::MissingRemotePolicy::tombstone);
        bookOptions.store = engines->books;
        bookOptions.codec = std::make_shared<BookSyncCodec>(engines->books->booksDir());
        morvik::CloudSyncEngine<HighlightSyncRow>::Options highlightOptions;
        static_cast<morvik::CloudSyncEngineBase::Settings &>(highlightOptions) = settings(
            QStringLiteral("highlights_"), QStringLiteral("highlights"), morvik::MissingRemotePolicy::tombstone);
        highlightOptions.store = engines->highlights;
        highlightOptions.codec = std::make_shared<HighlightSyncCodec>(*m_options.clock);
        morvik::CloudSyncEngine<SessionSyncRow>::Options sessionOptions;
        static_cast<morvik::CloudSyncEngineBase::Settings &>(sessionOptions) =
            settings(QStringLiteral("sessions_"), QStringLiteral("sessions"), morvik::MissingRemotePolicy::selfHeal);
        sessionOptions.store = engines->sessions;
        sessionOptions.codec = std::make_shared<ReadingSessionSyncCodec>();

        m_books = morvik::CloudSyncEngine<BookSyncRow>::create(std::move(bookOptions));
        m_highlights = morvik::CloudSyncEngine<HighlightSyncRow>::create(std::move(highlightOptions));
        m_sessions = morvik::CloudSyncEngine<SessionSyncRow>::create(std::move(sessionOptions));
        // Captures the bare bus pointer. A shared pointer to the set would be held by a connection
        // of the bus that the set itself owns, and neither would be freed. The connection ends
        // with the bus.
        connect(engines->bus.get(), &morvik::SyncUiStateNotifier::changed, this,
                [this, bus = engines->bus.get()] { m_status.setValue(bus->value()); });
        m_engines = std::move(engines);
        m_lastCredentialJson = json;
        installBridge();
        morvik::BehaviorDetails details;
        details.input = OrderedJson{{"type", toStd(credential->type())}, {"workDir", toStd(workDir)}};
        morvik::UnifiedLog::behavior(QStringLiteral("cloud_sync_engine_ready"), details);
        // Emitted after the engines, the set and the credential are in place, so that a listener
        // asking back finds the new state.
        Q_EMIT activeChanged();

        // Awaited before the first pass, so what it does to the sync state is done when that pass
        // starts.
        co_await FileMetaRepublisher::runOnce(*m_options.stateStore, *m_options.preferences);
        // self is tested first, because reading m_generation needs a living controller. A
        // credential changed during the await brings its own first pass, so this one is dropped.
        if (self && generation == m_generation && isActive()) {
            morvik::runDetached(syncAll(QStringLiteral("凭据生效"), true), kReaderSyncTag);
        }
    } catch (...) {
        morvik::UnifiedLog::error(kReaderSyncTag, QStringLiteral("同步引擎构建失败"), morvik::LogError::fromCurrentException());
        // A failure also forgets the credential through teardown; applying the same one again then
        // builds the engines anew and is not taken for unchanged.
        if (self && generation == m_generation) {
            teardown();
        }
    }
}

void ReaderSyncController::teardown()
{
    // Raised first, so that every coroutine suspended under the old set finds its number outdated
    // when it resumes.
    ++m_generation;
    m_progressTimer->stop();
    // Read before the engines are reset, as activeChanged is emitted only when sync really goes
    // from on to off.
    const bool wasActive = isActive();
    // A pass still running keeps its engine and backend until it ends.
    for (const std::shared_ptr<morvik::CloudSyncEngineBase> &engine :
         {std::shared_ptr<morvik::CloudSyncEngineBase>(m_books), std::shared_ptr<morvik::CloudSyncEngineBase>(m_highlights),
          std::shared_ptr<morvik::CloudSyncEngineBase>(m_sessions)}) {
        if (engine) {
            engine->dispose();
            if (engine->isBusy()) {
                // m_retiring holds weak pointers: it tells that a pass is still running without
                // keeping the engine alive itself.
                m_retiring.push_back(engine);
            }
        }
    }
    m_books.reset();
    m_highlights.reset();
    m_sessions.reset();
    m_engines.reset();
    m_lastCredentialJson.reset();
    // Forgotten with the credential, so the first window focus under the next one is not held back
    // by the gap.
    m_lastFocusSync.reset();
    m_status.setValue(morvik::SyncUiState::idle());
    if (wasActive) {
        Q_EMIT activeChanged();
    }
}

// The one trigger here that is not quiet; the flag travels with the status, so what shows it can
// tell a requested pass from an automatic one.
QCoro::Task<> ReaderSyncController::syncNow()
{
    co_await syncAll(QStringLiteral("手动"), false);
}

QCoro::Task<> ReaderSyncController::syncOnWindowFocus()
{
    if (!isActive()) {
        co_return;
    }
    // Monotonic time, so setting the system clock neither blocks focus passes nor lets them
    // through early.
    const qint64 now = m_options.clock->monotonicMs();
    if (m_lastFocusSync && now - *m_lastFocusSync < kFocusGapMs) {
        co_return;
    }
    // Set before the pass, so a second focus while it runs is held back too, and a failed pass
    // counts like a good one.
    m_lastFocusSync = now;
    co_await syncAll(QStringLiteral("窗口获焦"), true);
}

bool ReaderSyncController::isSyncing()
{
    // A generic lambda, since the three pointers have different engine types; a null engine is not
    // busy.
    const auto busy = [](const auto &engine) { return engine && engine->isBusy(); };
    return busy(m_books) || busy(m_highlights) || busy(m_sessions) || retiredPassRunning();
}

// Drops the engines that are gone or idle before it answers. After a true answer every entry left
// is alive and busy, which retiredPassesEnded relies on.
bool ReaderSyncController::retiredPassRunning()
{
    std::erase_if(m_retiring, [](const std::weak_ptr<morvik::CloudSyncEngineBase> &retired) {
        const std::shared_ptr<morvik::CloudSyncEngineBase> engine = retired.lock();
        return !engine || !engine->isBusy();
    });
    return !m_retiring.empty();
}

QCoro::Task<> ReaderSyncController::retiredPassesEnded()
{
    QPointer<ReaderSyncController> self(this);
    // Waits for one pass at a time and then looks again, because more may have been retired
    // meanwhile. Nothing suspends between the check and lock(), so the pointer is not null, and
    // holding it keeps the engine alive through the wait. self is tested anew after each resume.
    while (self && self->retiredPassRunning()) {
        const std::shared_ptr<morvik::CloudSyncEngineBase> running = self->m_retiring.front().lock();
        co_await running->passEnded();
    }
}

// One pass over all three tables. Engines of an earlier credential finish first, as they work on
// the same local stores and the same sync state.
QCoro::Task<> ReaderSyncController::syncAll(QString trigger, bool quiet)
{
    QPointer<ReaderSyncController> self(this);
    co_await retiredPassesEnded();
    if (!self) {
        co_return;
    }
    // Taken after the wait, during which the credential may have changed: the pass belongs to the
    // set that is current now.
    const quint64 generation = m_generation;
    const qint64 started = m_options.clock->monotonicMs();
    // The pass holds its engines: tearing them down meanwhile lets it finish.
    const auto books = m_books;
    const auto highlights = m_highlights;
    const auto sessions = m_sessions;
    std::vector<morvik::SyncResult> results;
    // Books go first: a highlight pulled while its book is not in the library is kept as an orphan
    // and has to be placed later. The engines run in turn, and a failed result from one does not
    // stop the next.
    if (books) {
        results.push_back(co_await books->sync(trigger, quiet));
    }
    if (highlights) {
        results.push_back(co_await highlights->sync(trigger, quiet));
    }
    if (sessions) {
        results.push_back(co_await sessions->sync(trigger, quiet));
    }
    if (!self) {
        co_return;
    }
    // A pass whose credential was replaced leaves the status to the newer set, yet the sweep and
    // passFinished below still follow.
    if (generation == m_generation) {
        std::optional<morvik::SyncResult> failed;
        int pulled = 0;
        int pushed = 0;
        bool counted = false;
        for (const morvik::SyncResult &result : results) {
            // A result marked "busy" stands for no pass of its own. If all are busy, or there are
            // no engines, counted stays false and the status is left as it is.
            if (result.trigger == QLatin1String("busy")) {
                continue;
            }
            counted = true;
            if (!result.ok()) {
                // The last failure is the one shown: if books and sessions both fail, the status
                // carries the sessions result. A failure outranks whatever the other engines
                // moved.
                failed = result;
            }
            pulled += result.pulled;
            pushed += result.pushed;
        }
        if (counted && failed) {
            m_status.setValue(morvik::SyncUiState{morvik::SyncPhase::failed, failed, quiet});
        } else if (counted && pulled + pushed == 0) {
            // A pass that moved nothing goes back to idle and reports no success. Books with 2
            // pulled and 1 pushed and highlights with 3 pushed give ok with 2 pulled and 4 pushed;
            // zeros throughout give idle.
            m_status.setValue(morvik::SyncUiState::idle());
        } else if (counted) {
            const qint64 ms = std::max<qint64>(0, m_options.clock->monotonicMs() - started);
            m_status.setValue(morvik::SyncUiState{
                morvik::SyncPhase::ok, morvik::SyncResult{trigger, pulled, pushed, 0, 0, ms, std::nullopt}, quiet});
        }
    }
    startSweep();
    Q_EMIT passFinished(trigger);
}

// Detached, so passFinished does not wait for the book files.
void ReaderSyncController::startSweep()
{
    if (m_options.bookFiles) {
        morvik::runDetached(m_options.bookFiles->sweep(), kReaderSyncTag);
    }
}

QCoro::Task<> ReaderSyncController::recordSession(morvik::SyncSessionRecord record)
{
    // Every engine's pass ends here, automatic ones too. Pulled records are
    // stored whatever became of the credential meanwhile: what shows them
    // reads them again.
    if (record.pulled > 0) {
        Q_EMIT changesPulled();
    }
    if (m_options.sessionLog) {
        // The log is written detached, so the engine awaiting this hook is not held up by it.
        morvik::runDetached(m_options.sessionLog->append(record), kReaderSyncTag);
    }
    OrderedJson input = OrderedJson{{"trigger", toStd(record.trigger)},
                                    {"backend", toStd(record.backend)},
                                    {"ok", record.ok},
                                    {"pulled", record.pulled},
                                    {"pushed", record.pushed},
                                    {"skipped", record.skipped},
                                    {"ms", record.ms}};
    // The key is present only when the pass had an error.
    if (record.error) {
        input["error"] = toStd(*record.error);
    }
    morvik::BehaviorDetails details;
    details.input = std::move(input);
    morvik::UnifiedLog::behavior(QStringLiteral("cloud_sync_session"), details);
    // Nothing here is awaited, so this statement is what makes the function a coroutine and gives
    // the caller its finished task.
    co_return;
}

} // namespace wren
