#pragma once

#include "book_file_sync_service.h"
#include "books_sync_store.h"
#include "cloud_backend_factory.h"
#include "highlights_sync_store.h"
#include "reading_sessions_sync_store.h"
#include "sync_session_log.h"
#include "sync_state_store.h"

#include "cloud/engine/cloud_sync_engine.h"
#include "cloud/engine/sync_ui_state_notifier.h"
#include "features/library/highlight_repository.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace wren {

// Switches the reader's cloud sync on and off and drives it. A complete
// credential builds three record sync engines (books, highlights, reading
// sessions) over one drive and work folder, paced by one shared throttle and
// publishing through one status. Passes over all three run when a credential
// takes effect, 30 s after the last reading-progress change, when the window
// gains focus (at most every 30 s) and when the user asks.
//
// The data layer's change slots are filled once, when the app starts, and
// stay filled whatever the credential: a change or a deletion made while sync
// is off is still recorded in the sync state, so the next pass uploads it
// instead of bringing the deleted record back.
class ReaderSyncController : public QObject
{
    Q_OBJECT
public:
    static inline const QString kDeviceIdKey = QStringLiteral("reader_wren.cloudsync.device_id");
    static constexpr std::chrono::milliseconds kProgressDebounce{30'000};
    static constexpr qint64 kFocusGapMs = 30'000;

    struct Options
    {
        // The app's data folder, holding "books" and "covers".
        QString dataDir;
        morvik::Preferences *preferences = nullptr;
        BooksStorage *storage = nullptr;
        HighlightRepository *highlights = nullptr;
        AppDatabase *database = nullptr;
        SyncStateStore *stateStore = nullptr;
        BookFileSyncService *bookFiles = nullptr;
        SyncSessionLog *sessionLog = nullptr;
        morvik::Clock *clock = nullptr;
        CloudBackendMaker backendFactory = createCloudBackend;
        // The spacing of cloud calls; tests against local servers turn it off.
        std::chrono::milliseconds throttleInterval = morvik::SyncThrottle::kDefaultInterval;
    };

    // What the data layer's seven change slots call.
    struct ChangeHandlers
    {
        std::function<void(const Book &)> bookAdded;
        std::function<void(const QString &)> bookChanged;
        std::function<void(const QString &)> bookProgressSaved;
        std::function<void(const Book &)> bookDeleted;
        std::function<void(const QString &bookId, const Highlight &)> highlightUpserted;
        std::function<void(const QString &bookId, const Highlight &)> highlightRemoved;
        std::function<void(const QString &sessionId)> sessionWritten;
    };

    explicit ReaderSyncController(Options options, QObject *parent = nullptr);
    // Empties the change slots it filled.
    ~ReaderSyncController() override;

    // The process's one controller, installed at start-up.
    static ReaderSyncController *instance();
    static void setInstance(ReaderSyncController *controller);

    morvik::SyncUiStateNotifier &status() { return m_status; }
    // The engines of a complete credential exist.
    bool isActive() const { return bool(m_books); }
    // Whether a pass of any engine runs, of this credential or of one cleared
    // while its pass went on.
    bool isSyncing();

    ChangeHandlers changeHandlers();
    // Fills the data layer's change slots; once.
    void installBridge();

    // Builds the engines for a complete credential (and starts a first quiet
    // pass without waiting for it), or tears them down for none or an
    // incomplete one; the same credential again changes nothing.
    QCoro::Task<> applyCredential(std::optional<morvik::CloudCredential> credential);
    QCoro::Task<> syncNow();
    QCoro::Task<> syncOnWindowFocus();
    // Marks the book changed and restarts the 30 s progress pass.
    void onBookProgressChanged(const QString &bookId);
    // Asks each engine for its debounced automatic pass.
    void scheduleStructural();

    // This installation's id in the engines' logs; made once and kept.
    QString deviceId();

Q_SIGNALS:
    // A pulled record replaced this book; emitted after it was stored.
    void remoteBookUpdated(const Book &book);
    void activeChanged();
    // A pass over all engines ended (its status is published).
    void passFinished(const QString &trigger);
    // A pass of one engine, automatic or not, stored records pulled from the
    // drive (books, progress, highlights, reading sessions).
    void changesPulled();

private:
    struct EngineSet;

    QCoro::Task<> syncAll(QString trigger, bool quiet);
    QCoro::Task<> recordSession(morvik::SyncSessionRecord record);
    void markStructural(SyncTable table, const QString &id);
    morvik::OrderedJson bookTombstoneWire(const Book &book) const;
    void teardown();
    void startSweep();
    // Completes once no pass of torn-down engines runs any more.
    QCoro::Task<> retiredPassesEnded();
    bool retiredPassRunning();

    Options m_options;
    morvik::SyncUiStateNotifier m_status;
    std::shared_ptr<EngineSet> m_engines;
    std::shared_ptr<morvik::CloudSyncEngine<BookSyncRow>> m_books;
    std::shared_ptr<morvik::CloudSyncEngine<HighlightSyncRow>> m_highlights;
    std::shared_ptr<morvik::CloudSyncEngine<SessionSyncRow>> m_sessions;
    // Engines of an earlier credential whose pass may still run (a Baidu
    // token refreshed mid-pass saves a new credential): the new engines start
    // no pass before those end, so two passes never work on the same records.
    std::vector<std::weak_ptr<morvik::CloudSyncEngineBase>> m_retiring;
    bool m_structuralDeferred = false;
    std::optional<QString> m_lastCredentialJson;
    std::unique_ptr<morvik::Timer> m_progressTimer;
    std::optional<qint64> m_lastFocusSync;
    bool m_bridgeInstalled = false;
    quint64 m_generation = 0;
};

} // namespace wren
