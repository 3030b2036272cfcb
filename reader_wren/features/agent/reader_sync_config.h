#pragma once

#include "platform/credential_store.h"
#include "platform/preferences.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <optional>

namespace wren {

// The agent-only WebDAV setting of earlier versions. Its "autoSync" switch
// still decides whether reading activity pushes the snapshot; its account is
// moved into the kit's shared cloud credential once.
struct ReaderSyncConfig
{
    QString url;
    QString username;
    QString password;
    QString rootDir = defaultRootDir();
    bool autoSync = true;

    static QString defaultRootDir();

    // url, username and rootDir not blank, password not empty.
    bool isComplete() const;
    // rootDir trimmed, without leading and trailing "/".
    QString normalizedRootDir() const;
    ReaderSyncConfig copyWith(bool newAutoSync) const;

    bool operator==(const ReaderSyncConfig &) const = default;
};

// Keeps the setting: its four plain fields as JSON in the preferences, the
// password in the platform credential store. A password an earlier version
// left in the preferences moves to the credential store when it is read.
class ReaderSyncConfigStore
{
public:
    static inline const QString kConfigKey = QStringLiteral("agent_cloud_sync_config_v1");
    static inline const QString kLastSyncKey = QStringLiteral("agent_cloud_last_sync_ms");
    static inline const QString kPasswordKey = QStringLiteral("reader_wren.agent_cloud_sync.password");

    ReaderSyncConfigStore(morvik::Preferences &preferences, morvik::CredentialStore &secrets);

    // The default setting when nothing readable is stored.
    QCoro::Task<ReaderSyncConfig> load();
    // Throws std::runtime_error when the setting did not reach the disk.
    QCoro::Task<> save(ReaderSyncConfig config);
    QCoro::Task<> markSynced(QDateTime time);
    std::optional<QDateTime> lastSyncAt() const;

private:
    morvik::Preferences &m_preferences;
    morvik::CredentialStore &m_secrets;
};

} // namespace wren
