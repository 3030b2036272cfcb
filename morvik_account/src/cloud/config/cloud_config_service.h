#pragma once

#include "cloud_config_api.h"
#include "cloud_crypto_service.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <utility>

namespace morvik {

class CredentialStore;
class Preferences;

enum class CloudPullStatus { ok, empty, failed };

struct CloudPullResult
{
    CloudPullStatus status = CloudPullStatus::failed;
    std::optional<OrderedJson> config;
    QString userSalt;
};

// Pulls and pushes the encrypted configuration document of the user's
// account (by user id or by session) and keeps the last one seen, decrypted,
// in the platform credential store. Failures never reach the caller: a pull
// reports `failed`, a push false. Holds no password, key or document between calls.
class CloudConfigService
{
public:
    CloudConfigService(CloudConfigApi &api, const CloudCryptoService &crypto, CredentialStore &secrets,
                       Preferences &preferences, const QString &appId);

    QCoro::Task<CloudPullResult> pullFromCloudDetailed(QString password, QString sessionId);
    QCoro::Task<CloudPullResult> pullFromCloudByUserDetailed(QString password, QString userId);
    QCoro::Task<std::optional<std::pair<OrderedJson, QString>>> pullFromCloudByUser(QString password, QString userId);
    QCoro::Task<bool> pushToCloud(OrderedJson root, QString password, QString salt, QString sessionId);
    QCoro::Task<bool> pushToCloudByUser(OrderedJson root, QString password, QString salt, QString userId);

    QCoro::Task<> saveLocalConfig(OrderedJson root);
    QCoro::Task<> clearLocalConfig();

    // The entry names of a root as "[a, b]".
    static QString sectionList(const OrderedJson &root);

private:
    QCoro::Task<CloudPullResult> pull(QString password, QString id, bool byUser);
    QCoro::Task<bool> push(OrderedJson root, QString password, QString salt, QString id, bool byUser);
    QCoro::Task<> dropLegacyCopy();

    CloudConfigApi &m_api;
    const CloudCryptoService &m_crypto;
    CredentialStore &m_secrets;
    Preferences &m_preferences;
    QString m_localKey;
};

} // namespace morvik
