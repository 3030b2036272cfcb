/*
 * Uploads the reading snapshot to the user's cloud drive. schedulePush restarts a timer whose
 * timeout runs autoPush; that checks the automatic sync switch and then calls pushSnapshot, which
 * a direct caller reaches without the switch. pushSnapshot lets one doPush run at a time through
 * m_running. doPush first gives migrateLegacyConfig a chance to supply the credential, then
 * builds, uploads and records the time.
 */
#include "reader_cloud_sync.h"

#include "log/unified_log.h"
#include "utils/detached_task.h"

#include <QElapsedTimer>
#include <QPointer>

namespace wren {

using morvik::OrderedJson;
using morvik::toStd;

namespace {

const QString kAgentCloudSyncTag = QStringLiteral("agent_cloud_sync");
// Does not own the object; the destructor clears it.
ReaderCloudSync *g_readerCloudSync = nullptr;

// The default folders of earlier versions: a setting that names one of them
// takes the kit's default folder instead.
bool isLegacyDefaultFolder(const QString &folder)
{
    static const QStringList defaults{QStringLiteral("ReaderDebug"), QStringLiteral("Reader"),
                                      QStringLiteral("DaVerevoDebug"), QStringLiteral("DaVerevo")};
    // The comparison is exact and case-sensitive: "reader" counts as a folder the user chose.
    return defaults.contains(folder);
}

} // namespace

ReaderCloudSync::ReaderCloudSync(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_timer(m_options.clock->createTimer())
{
    // A signal cannot await a task, so it runs detached. With this as context object, the
    // connection ends together with the object.
    connect(m_timer.get(), &morvik::Timer::timeout, this, [this] { morvik::runDetached(autoPush(), kAgentCloudSyncTag); });
}

ReaderCloudSync::~ReaderCloudSync()
{
    // Another instance may have been registered since; its registration must survive this
    // destructor.
    if (g_readerCloudSync == this) {
        g_readerCloudSync = nullptr;
    }
}

ReaderCloudSync *ReaderCloudSync::instance()
{
    return g_readerCloudSync;
}

void ReaderCloudSync::setInstance(ReaderCloudSync *sync)
{
    g_readerCloudSync = sync;
}

void ReaderCloudSync::schedulePush()
{
    // Activities at 0, 2 and 4 s leave one wait that ends at 7 s.
    m_timer->stop();
    m_timer->start(kPushDebounce);
}

QCoro::Task<> ReaderCloudSync::autoPush()
{
    try {
        // The switch is read when the wait is over, so turning it off during the wait still
        // prevents the push.
        const ReaderSyncConfig config = co_await m_options.configStore->load();
        if (config.autoSync) {
            co_await pushSnapshot();
        }
    } catch (const std::exception &) {
        // Logged by the push; the next activity tries again.
    }
}

QCoro::Task<bool> ReaderCloudSync::pushSnapshot()
{
    // The local shared pointer keeps the outcome alive for this waiter even after m_running is
    // reset.
    if (const std::shared_ptr<SharedOutcome<bool>> running = m_running) {
        co_await running->wait();
        co_return running->value();
    }
    // The object can be destroyed while the upload is awaited; self then turns null and no member
    // is touched afterwards.
    QPointer<ReaderCloudSync> self(this);
    const auto push = std::make_shared<SharedOutcome<bool>>();
    // Set before doPush is started, so that a call arriving during its work finds the running
    // push.
    m_running = push;
    QCoro::Task<bool> work = doPush();
    co_await push->take(std::move(work));
    // Cleared before the waiters are released: one that asks again at once then starts a new push
    // instead of joining the finished one.
    if (self && m_running == push) {
        m_running.reset();
    }
    push->release();
    co_return push->value();
}

QCoro::Task<bool> ReaderCloudSync::doPush()
{
    co_await migrateLegacyConfig();
    const CloudBackendMaker factory = m_options.backendFactory;
    ReadingSnapshotBuilder *builder = m_options.builder;
    ReaderSyncConfigStore *configStore = m_options.configStore;
    morvik::Clock *clock = m_options.clock;
    const std::optional<morvik::CloudCredential> credential = co_await completeCredential(m_options.credentialSource);
    if (!credential) {
        co_return false;
    }
    // Started after migration and credential lookup, so the logged time covers the build, the
    // upload and the sync mark.
    QElapsedTimer stopwatch;
    stopwatch.start();
    try {
        const QByteArray bytes = co_await builder->buildEncoded();
        const CloudBackendLease backend = leaseBackend(factory(*credential));
        co_await backend->init(*credential, cloudWorkDir(*credential));
        co_await backend->uploadBytes(bytes, kSnapshotPath);
        // Comes after the upload, so a failed upload leaves the earlier sync time in place.
        co_await configStore->markSynced(clock->now());
        morvik::BehaviorDetails details;
        details.input = OrderedJson{{"ok", true},
                                    {"type", toStd(credential->type())},
                                    {"bytes", bytes.size()},
                                    {"ms", stopwatch.elapsed()}};
        morvik::UnifiedLog::behavior(QStringLiteral("agent_cloud_sync"), details);
        co_return true;
    } catch (const std::exception &error) {
        morvik::UnifiedLog::warn(kAgentCloudSyncTag, QStringLiteral("push failed: ") + QString::fromUtf8(error.what()));
        throw;
    }
}

QCoro::Task<> ReaderCloudSync::migrateLegacyConfig()
{
    // Everything needed from the members is copied before the first wait, so the rest does not
    // depend on this object still existing. The objects behind the pointers must outlive the task.
    morvik::Preferences *preferences = m_options.preferences;
    const CloudCredentialSource source = m_options.credentialSource;
    const CredentialSaver save = m_options.saveCredential;
    ReaderSyncConfigStore *configStore = m_options.configStore;
    try {
        if (preferences->getBool(kMigratedKey).value_or(false)) {
            co_return;
        }
        const std::optional<morvik::CloudCredential> current = co_await completeCredential(source);
        if (current) {
            co_await preferences->setBool(kMigratedKey, true);
            co_return;
        }
        const ReaderSyncConfig legacy = co_await configStore->load();
        // The flag stays unset here, so a later push looks again, for example after the setting
        // was completed.
        if (!legacy.isComplete() || !save) {
            co_return;
        }
        // The password is not trimmed, since blanks can belong to it.
        OrderedJson fields{{"serverUrl", toStd(legacy.url.trimmed())},
                           {"username", toStd(legacy.username.trimmed())},
                           {"password", toStd(legacy.password)}};
        const QString folder = legacy.normalizedRootDir();
        // A rootDir of "/Notes/" gives the workDir "Notes", while "/Reader/" is a former default
        // and leaves the field out.
        if (!folder.isEmpty() && !isLegacyDefaultFolder(folder)) {
            fields["workDir"] = toStd(folder);
        }
        morvik::CloudCredential credential(QStringLiteral("webdav"), std::move(fields));
        co_await save(std::move(credential));
        // The kit answers whether its server copy was reached; what counts
        // here is that it now holds the credential.
        const std::optional<morvik::CloudCredential> saved = co_await completeCredential(source);
        if (!saved) {
            co_return;
        }
        // Written last: if a step before it throws, the flag stays unset and the next push tries
        // again.
        co_await preferences->setBool(kMigratedKey, true);
        morvik::BehaviorDetails details;
        details.input = OrderedJson{{"source", "legacy_webdav"}};
        morvik::UnifiedLog::behavior(QStringLiteral("cloud_credential_migrated"), details);
    } catch (const std::exception &error) {
        morvik::UnifiedLog::warn(kAgentCloudSyncTag, QStringLiteral("legacy config migrate failed: ") + QString::fromUtf8(error.what()));
    }
}

} // namespace wren
