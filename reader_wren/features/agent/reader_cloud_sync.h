#pragma once

#include "reader_sync_config.h"
#include "reading_snapshot.h"

#include "features/agent/sync/cloud_backend_factory.h"
#include "features/agent/sync/shared_outcome.h"

#include "cloud/cloud_credential.h"
#include "platform/clock.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace wren {

// Keeps the reading snapshot on the user's drive up to date for external
// agents: 3 s after the last reading activity (when the agent setting's
// automatic sync is on) or when the user asks. One upload at a time; a request
// during an upload shares its outcome.
class ReaderCloudSync : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPushDebounce{3000};
    static inline const QString kSnapshotPath = QStringLiteral("reading-snapshot.json");
    // Set once the legacy setting became the kit's credential, or was found
    // superseded by one: it is never migrated again, so a drive the user
    // disconnected stays disconnected.
    static inline const QString kMigratedKey = QStringLiteral("agent_cloud_sync_legacy_migrated_v1");

    using CredentialSaver = std::function<QCoro::Task<bool>(morvik::CloudCredential)>;

    struct Options
    {
        morvik::Preferences *preferences = nullptr;
        ReaderSyncConfigStore *configStore = nullptr;
        ReadingSnapshotBuilder *builder = nullptr;
        // The kit's credential, and how a migrated one is handed to the kit.
        CloudCredentialSource credentialSource;
        CredentialSaver saveCredential;
        CloudBackendMaker backendFactory = createCloudBackend;
        morvik::Clock *clock = nullptr;
    };

    explicit ReaderCloudSync(Options options, QObject *parent = nullptr);
    ~ReaderCloudSync() override;

    static ReaderCloudSync *instance();
    static void setInstance(ReaderCloudSync *sync);

    // Restarts the 3 s wait before an automatic push.
    void schedulePush();
    // True when the snapshot was uploaded, false without a complete
    // credential; upload errors reach the caller.
    QCoro::Task<bool> pushSnapshot();
    // Moves a complete legacy WebDAV setting into the kit's credential, once,
    // and only while the kit has none; never fails.
    QCoro::Task<> migrateLegacyConfig();

    ReaderSyncConfigStore &configStore() { return *m_options.configStore; }

private:
    QCoro::Task<bool> doPush();
    QCoro::Task<> autoPush();

    Options m_options;
    std::unique_ptr<morvik::Timer> m_timer;
    std::shared_ptr<SharedOutcome<bool>> m_running;
};

} // namespace wren
