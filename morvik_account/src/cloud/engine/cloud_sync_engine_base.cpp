/*
 * Runs sync passes one at a time around the record work that a derived engine supplies in
 * runRecords(). sync() claims m_busy, runPass() prepares the backend and checks that the rows
 * belong to this drive, and failPass() turns an exception into a failed result. Once m_busy is
 * cleared, afterPass() arms a requested rerun, finishes a postponed disposal and wakes waiters.
 * Automatic rounds come from a single timer, pass the gate and enter through the same sync(). The
 * engine must be owned by a shared_ptr, since its coroutines hold a reference to it.
 */
#include "cloud_sync_engine_base.h"

#include "cloud/cloud_url.h"
#include "log/unified_log.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "utils/detached_task.h"

#include <QCoro/QCoroSignal>
#include <QObject>

namespace morvik {

namespace {

const QString kSyncTag = QStringLiteral("Sync");

// The fingerprint with any address credentials taken out, for the log.
QString loggableFingerprint(const QString &fingerprint)
{
    // The address is just one of the pieces, so each is redacted separately and the separators
    // survive.
    QStringList pieces = fingerprint.split(QLatin1Char('|'));
    for (QString &piece : pieces) {
        piece = redactedUrl(piece);
    }
    return pieces.join(QLatin1Char('|'));
}

} // namespace

class CloudSyncEngineBase::PassEnd : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void ended();
};

const QString CloudSyncEngineBase::kGuardError = QStringLiteral("云端目录为空，已中止同步（防误删保护）");

CloudSyncEngineBase::CloudSyncEngineBase(Settings settings)
    : m_settings(std::move(settings))
    , m_passEnd(std::make_unique<PassEnd>())
{
    if (!m_settings.clock) {
        m_settings.clock = &Clock::system();
    }
    // The default throttle is built on the clock, so the clock fallback has to come first.
    if (!m_settings.throttle) {
        m_settings.throttle = std::make_shared<SyncThrottle>(*m_settings.clock);
    }
    m_autoTimer = m_settings.clock->createTimer();
    // The timer belongs to the engine, so the engine exists whenever it fires.
    QObject::connect(m_autoTimer.get(), &Timer::timeout, m_autoTimer.get(), [this] { runAutoRound(); });
}

// Defaulted here, where PassEnd is a complete type, as the unique_ptr needs to delete it.
CloudSyncEngineBase::~CloudSyncEngineBase() = default;

QString CloudSyncEngineBase::backendFingerprint() const
{
    const CloudCredential &credential = m_settings.credential;
    // The order matters: sameDrive() normalizes the piece at index 1, which must remain the host.
    // A change in any other piece makes the drive count as a different one and clears the rows'
    // sync state.
    return QStringList{credential.type(),       normalizedEndpoint(credential.host()), credential.account(),
                       credential.text("bucket"), credential.text("sandboxRoot"),     m_settings.workDir}
        .join(QLatin1Char('|'));
}

bool CloudSyncEngineBase::sameDrive(const QString &stored, const QString &fingerprint)
{
    // Earlier releases kept the address as it was typed.
    QStringList pieces = stored.split(QLatin1Char('|'));
    // Text without a separator splits into one piece and has no index 1.
    if (pieces.size() > 1) {
        pieces[1] = normalizedEndpoint(pieces[1]);
    }
    return pieces.join(QLatin1Char('|')) == fingerprint;
}

QCoro::Task<SyncResult> CloudSyncEngineBase::sync(QString trigger, bool quiet)
{
    // Keeps the engine alive while the coroutine is suspended, even if the caller drops its
    // reference.
    const std::shared_ptr<CloudSyncEngineBase> self = shared_from_this();
    // Callers during a pass get an immediate busy result; however many there are, they add up to
    // one rerun.
    if (m_busy) {
        m_rerunRequested = true;
        co_return SyncResult::busy();
    }
    if (m_disposed) {
        co_return SyncResult::failure(trigger, 0, QStringLiteral("同步已停止"));
    }
    m_busy = true;
    publish(SyncUiState{SyncPhase::syncing, std::nullopt, quiet});
    const QDateTime startedAt = m_settings.clock->now();
    const qint64 startMs = m_settings.clock->monotonicMs();

    std::optional<SyncResult> result;
    // A catch handler cannot contain co_await, so the exception is carried out of it and handled
    // below.
    std::exception_ptr failure;
    try {
        result = co_await runPass(trigger, quiet, startedAt, startMs);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        std::exception_ptr handlingFailure;
        try {
            result = co_await failPass(failure, trigger, quiet, startedAt, startMs);
        } catch (...) {
            handlingFailure = std::current_exception();
        }
        // failPass() can throw too, for instance from the session callback. The flag is then
        // cleared here and afterPass() still runs, or later calls would stay busy and passEnded()
        // would wait forever.
        if (handlingFailure) {
            m_busy = false;
            afterPass();
            std::rethrow_exception(handlingFailure);
        }
    }
    afterPass();
    co_return *result;
}

QCoro::Task<SyncResult> CloudSyncEngineBase::runPass(QString trigger, bool quiet, QDateTime startedAt, qint64 startMs)
{
    if (!m_initialised) {
        co_await backend().init(m_settings.credential, m_settings.workDir);
        // Set only after init() has returned, so an init that throws is tried again by the next
        // pass.
        m_initialised = true;
    }
    backend().beginPass();
    // Must precede runRecords(), which trusts the etags in the rows; those of another drive would
    // make its files look unchanged or missing.
    co_await checkFingerprint();

    const RecordCounts counts = co_await runRecords();
    // A guard stop is a returned result, not an exception, and leaves last_sync_at as it was.
    if (counts.guardStopped) {
        SyncResult result = SyncResult::failure(trigger, elapsedSince(startMs), kGuardError);
        co_await report(result, startedAt);
        publish(SyncUiState{SyncPhase::failed, result, quiet});
        m_busy = false;
        co_return result;
    }

    const SyncResult result{trigger,        counts.pulled,         counts.pushed, counts.skipped,
                            counts.removed, elapsedSince(startMs), std::nullopt};
    BehaviorDetails details;
    details.input = OrderedJson{{"trigger", toStd(trigger)},
                                {"remoteDir", toStd(m_settings.remoteDir)},
                                {"workDir", toStd(m_settings.workDir)},
                                {"deviceId", toStd(m_settings.deviceId)},
                                {"remote", counts.remote},
                                {"local", counts.local}};
    details.output = OrderedJson{{"pulled", result.pulled},
                                 {"pushed", result.pushed},
                                 {"skipped", result.skipped},
                                 {"removed", result.removed},
                                 {"ms", result.ms}};
    UnifiedLog::behavior(QStringLiteral("sync"), details);

    co_await m_settings.preferences->setString(m_settings.prefsKeyPrefix + QStringLiteral("last_sync_at"),
                                               m_settings.clock->now().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
    m_gate.noteSuccess();

    // A pass that only skipped, say 0 pulled, 0 pushed and 40 skipped, goes back to idle instead
    // of showing a result.
    publish(result.pulled + result.pushed == 0 ? SyncUiState::idle() : SyncUiState{SyncPhase::ok, result, quiet});
    co_await report(result, startedAt);
    m_busy = false;
    co_return result;
}

QCoro::Task<> CloudSyncEngineBase::checkFingerprint()
{
    const QString key = m_settings.prefsKeyPrefix + QStringLiteral("sync_backend_fp");
    const QString fingerprint = backendFingerprint();
    const std::optional<QString> stored = m_settings.preferences->getString(key);
    if (stored == fingerprint) {
        co_return;
    }
    // With nothing stored, as on a first pass, the rows are left alone. The same drive in an older
    // spelling also keeps its state and just has the stored text rewritten.
    if (stored && !sameDrive(*stored, fingerprint)) {
        // Cleared before the new fingerprint is saved: if clearing throws, the old one remains and
        // the next pass clears again.
        co_await clearStoreSyncState();
        BehaviorDetails details;
        details.input = OrderedJson{{"from", toStd(loggableFingerprint(*stored))},
                                    {"to", toStd(loggableFingerprint(fingerprint))}};
        UnifiedLog::behavior(QStringLiteral("sync_backend_changed"), details);
    }
    co_await m_settings.preferences->setString(key, fingerprint);
}

QCoro::Task<SyncResult> CloudSyncEngineBase::failPass(std::exception_ptr failure, QString trigger, bool quiet,
                                                      QDateTime startedAt, qint64 startMs)
{
    QString text;
    // Rethrown to sort it by type: rate limiting is logged as a warning with its own message,
    // everything else as an error.
    try {
        std::rethrow_exception(failure);
    } catch (const CloudRateLimitedException &error) {
        text = QString::fromUtf8(error.what());
        UnifiedLog::warn(kSyncTag, text);
    } catch (...) {
        const LogError error = LogError::fromCurrentException();
        text = error.message;
        UnifiedLog::error(kSyncTag, QStringLiteral("同步失败"), error);
    }
    m_gate.noteFailure();
    SyncResult result = SyncResult::failure(trigger, elapsedSince(startMs), text);
    co_await report(result, startedAt);
    publish(SyncUiState{SyncPhase::failed, result, quiet});
    // Cleared only after the report, so a sync() call arriving while the callback is suspended is
    // still answered as busy.
    m_busy = false;
    co_return result;
}

QCoro::Task<> CloudSyncEngineBase::report(const SyncResult &result, const QDateTime &startedAt)
{
    if (m_settings.onSessionRecord) {
        co_await m_settings.onSessionRecord(SyncSessionRecord::from(result, startedAt, m_settings.credential));
    }
}

void CloudSyncEngineBase::publish(SyncUiState state)
{
    if (m_settings.stateNotifier) {
        m_settings.stateNotifier->setValue(std::move(state));
    }
}

void CloudSyncEngineBase::afterPass()
{
    if (m_rerunRequested && !m_disposed) {
        m_rerunRequested = false;
        // The rerun goes through the timer and runAutoRound(), so the gate applies to it as well.
        armAutoTimer(kRerunDelay);
    }
    // dispose() during a pass leaves the backend to this point because the pass was still using
    // it; m_backendDisposed keeps it to one disposal.
    if (m_disposed && !m_backendDisposed) {
        m_backendDisposed = true;
        m_settings.backend->dispose();
    }
    // Emitted last, so waiters find m_busy false and a postponed disposal already done.
    Q_EMIT m_passEnd->ended();
}

QCoro::Task<> CloudSyncEngineBase::passEnded()
{
    const std::shared_ptr<CloudSyncEngineBase> self = shared_from_this();
    // A loop, because another pass may have begun by the time the waiter resumes.
    while (m_busy) {
        co_await qCoro(m_passEnd.get(), &PassEnd::ended);
    }
}

// An unset isAutoSyncEnabled counts as off. Each call restarts the debounce, so a burst of changes
// leads to one round after the last of them.
void CloudSyncEngineBase::scheduleAutoSync()
{
    if (m_disposed || !m_settings.isAutoSyncEnabled || !m_settings.isAutoSyncEnabled()) {
        return;
    }
    armAutoTimer(kAutoSyncDebounce);
}

// Returns without waiting for a running pass, which goes on to its end; passEnded() is the way to
// wait for it. Repeated calls are harmless.
void CloudSyncEngineBase::dispose()
{
    m_disposed = true;
    m_autoTimer->stop();
    if (!m_busy && !m_backendDisposed) {
        m_backendDisposed = true;
        m_settings.backend->dispose();
    }
}

void CloudSyncEngineBase::runAutoRound()
{
    if (m_disposed) {
        return;
    }
    const qint64 now = m_settings.clock->monotonicMs();
    const std::chrono::milliseconds delay = m_gate.delayUntil(now);
    if (delay.count() > 0) {
        armAutoTimer(delay);
        return;
    }
    m_gate.setLastAutoStart(now);
    // The engine is handed over as a parameter, which is copied into the coroutine frame; a lambda
    // capture would die with the temporary lambda at the first suspension.
    runDetached(
        [](std::shared_ptr<CloudSyncEngineBase> self) -> QCoro::Task<> {
            co_await self->sync(QStringLiteral("自动"), true);
        }(shared_from_this()),
        kSyncTag);
}

void CloudSyncEngineBase::armAutoTimer(std::chrono::milliseconds delay)
{
    // One timer serves debounce, rerun and gate delays, so the latest request replaces a pending
    // one, even an earlier-due one.
    m_autoTimer->stop();
    m_autoTimer->start(delay);
}

qint64 CloudSyncEngineBase::elapsedSince(qint64 startMs) const
{
    return std::max<qint64>(0, m_settings.clock->monotonicMs() - startMs);
}

void CloudSyncEngineBase::decision(const QString &id, const QString &action, const QString &reason) const
{
    // The multi-argument arg() substitutes in one step, so a "%2" inside an id is not expanded.
    UnifiedLog::debug(QStringLiteral("Sync/") + m_settings.remoteDir,
                      QStringLiteral("decision id=%1 action=%2 reason=%3 device=%4")
                          .arg(id, action, reason, m_settings.deviceId));
}

QString CloudSyncEngineBase::errorTypeName(const std::exception &error)
{
    const QString type = LogError::from(error).type;
    const qsizetype separator = type.lastIndexOf(QLatin1String("::"));
    // "a::b::C" gives "C"; a name without "::" is returned whole.
    return separator < 0 ? type : type.mid(separator + 2);
}

} // namespace morvik

#include "cloud_sync_engine_base.moc"
