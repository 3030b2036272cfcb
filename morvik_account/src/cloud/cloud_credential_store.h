#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace morvik {

// The kit's keys around the cloud credential of one app ("1023" here).
struct CloudCredentialKeys
{
    // The credential: its secrets in the platform credential store, the rest in the preferences.
    static QString credential(const QString &appId) { return QStringLiteral("morvik_account_cloud_credential_") + appId; }
    // Preferences: the fingerprint of the credential the user saved or accepted.
    static QString confirmed(const QString &appId) { return QStringLiteral("morvik_account_cloud_confirmed_") + appId; }
    // Platform credential store: the decrypted configuration shared through the account server.
    static QString config(const QString &appId) { return QStringLiteral("morvik_account_cloud_config_") + appId; }
};

// Where the kit keeps the credential's JSON text under its key.
class CloudCredentialStore
{
public:
    virtual ~CloudCredentialStore() = default;

    // nullopt when nothing is stored.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    // Replaces what was stored under the key.
    virtual QCoro::Task<> write(QString key, QString text) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;
};

} // namespace morvik
