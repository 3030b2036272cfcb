#pragma once

#include "auto_sync_gate.h"
#include "cloud_backend.h"
#include "cloud_rate_limited_exception.h"
#include "sync_result.h"
#include "sync_throttle.h"
#include "sync_ui_state_notifier.h"

#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace morvik {

class Clock;
class Preferences;
class Timer;

// Everything of a record sync engine that does not depend on the row type: the
// pass frame (busy flag, backend initialisation, fingerprint, publishing,
// failure handling, the session record), pacing and automatic passes. The
// record steps of a pass live in CloudSyncEngine<T>.
//
// Engines are owned through std::shared_ptr: a running pass keeps its engine
// alive until it ends, even when the host drops the engine meanwhile.
class CloudSyncEngineBase : public std::enable_shared_from_this<CloudSyncEngineBase>
{
public:
    static constexpr std::chrono::milliseconds kAutoSyncDebounce{1500};
    static constexpr std::chrono::milliseconds kRerunDelay{300};
    // More synced records than this missing from one listing fail the pass
    // instead of being deleted (or uploaded again): files of deleted records
    // stay in the folder as tombstones, so so many gaps mean a listing cut short.
    static constexpr int kMaxMissingRecords = 10;

    struct Settings
    {
        // Owned by the engine from now on.
        std::unique_ptr<CloudBackend> backend;
        CloudCredential credential;
        // Written into log lines only.
        QString deviceId;
        std::function<bool()> isAutoSyncEnabled;
        MissingRemotePolicy missingRemotePolicy = MissingRemotePolicy::tombstone;
        // Receives one record per finished pass.
        std::function<QCoro::Task<>(SyncSessionRecord)> onSessionRecord;
        // "books_": prefix of "books_last_sync_at" and "books_sync_backend_fp".
        QString prefsKeyPrefix;
        // The record folder under the work folder ("books").
        QString remoteDir;
        QPointer<SyncUiStateNotifier> stateNotifier;
        // Shared pacing of the host's engines; the engine makes its own when absent.
        std::shared_ptr<SyncThrottle> throttle;
        // Absolute work folder ("/DaVerevo").
        QString workDir;
        Preferences *preferences = nullptr;
        Clock *clock = nullptr;
    };

    virtual ~CloudSyncEngineBase();

    // Runs one pass. Asked while a pass runs, it answers SyncResult::busy() at
    // once and one automatic pass follows the running one.
    QCoro::Task<SyncResult> sync(QString trigger, bool quiet);
    // Debounces an automatic pass after a local change, when automatic sync is on.
    void scheduleAutoSync();
    // Stops automatic passes and releases the backend; a running pass ends
    // first and the backend is released after it.
    void dispose();
    // Completes once no pass of this engine runs (at once when none does); a
    // disposed engine has released its backend by then.
    QCoro::Task<> passEnded();

    // type|address|account|bucket|sandboxRoot|workDir, the address in its
    // normal form: a change means another drive or folder, whose etags mean
    // nothing here; a respelt address ("/" at the end, upper case) does not.
    QString backendFingerprint() const;
    // Whether a stored fingerprint, perhaps of an earlier release, names the
    // drive and folder of `fingerprint`.
    static bool sameDrive(const QString &stored, const QString &fingerprint);
    const AutoSyncGate &gate() const { return m_gate; }
    bool isBusy() const { return m_busy; }

    static const QString kGuardError;

protected:
    explicit CloudSyncEngineBase(Settings settings);

    // What the record steps of a pass report to the frame.
    struct RecordCounts
    {
        // The empty-folder guard stopped the pass before anything changed.
        bool guardStopped = false;
        int pulled = 0;
        int pushed = 0;
        int skipped = 0;
        int removed = 0;
        int remote = 0;
        int local = 0;
    };
    virtual QCoro::Task<RecordCounts> runRecords() = 0;
    virtual QCoro::Task<> clearStoreSyncState() = 0;

    // Runs a list, download or upload through the throttle: paced before it,
    // counted after it. A refusal for rate limiting may turn into
    // CloudRateLimitedException, which ends the pass.
    template<typename Fn>
    auto cloudOp(Fn operation) -> decltype(operation());

    CloudBackend &backend() { return *m_settings.backend; }
    const Settings &settings() const { return m_settings; }
    void decision(const QString &id, const QString &action, const QString &reason) const;
    // The short type name of an error, for decision lines.
    static QString errorTypeName(const std::exception &error);

private:
    class PassEnd;

    QCoro::Task<SyncResult> runPass(QString trigger, bool quiet, QDateTime startedAt, qint64 startMs);
    QCoro::Task<SyncResult> failPass(std::exception_ptr failure, QString trigger, bool quiet, QDateTime startedAt,
                                     qint64 startMs);
    QCoro::Task<> checkFingerprint();
    QCoro::Task<> report(const SyncResult &result, const QDateTime &startedAt);
    void publish(SyncUiState state);
    void afterPass();
    void runAutoRound();
    void armAutoTimer(std::chrono::milliseconds delay);
    qint64 elapsedSince(qint64 startMs) const;

    Settings m_settings;
    AutoSyncGate m_gate;
    std::unique_ptr<Timer> m_autoTimer;
    std::unique_ptr<PassEnd> m_passEnd;
    bool m_busy = false;
    bool m_rerunRequested = false;
    bool m_initialised = false;
    bool m_disposed = false;
    bool m_backendDisposed = false;
};

template<typename Fn>
auto CloudSyncEngineBase::cloudOp(Fn operation) -> decltype(operation())
{
    co_await m_settings.throttle->pace();
    try {
        auto value = co_await operation();
        m_settings.throttle->noteSuccess();
        co_return value;
    } catch (const CloudRateLimitedException &) {
        throw;
    } catch (const std::exception &error) {
        if (isRateLimitError(error)) {
            m_settings.throttle->noteRateLimit();
        }
        throw;
    }
}

} // namespace morvik
