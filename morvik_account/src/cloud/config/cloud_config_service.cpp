/*
 * Moves the configuration document between the account server and the device. A pull downloads,
 * decrypts, parses and then stores the document locally; a push stores it locally first, then
 * encrypts and uploads it. The session and user variants share one private method for each
 * direction, with a flag that selects the API call. Errors are caught inside and end as a status,
 * a false or a console line.
 */
#include "cloud_config_service.h"

#include "cloud/cloud_credential_store.h"
#include "log/unified_log.h"
#include "network/json_readers.h"
#include "platform/credential_store.h"
#include "platform/preferences.h"

#include <QTextStream>

namespace morvik {

namespace {

const QString kCloudConfigServiceTag = QStringLiteral("CloudConfigService");

// Console lines go to standard output only, never to the unified log: they
// may carry the server's messages.
void console(const QString &line)
{
    QTextStream(stdout) << QStringLiteral("[CloudConfig] ") << line << Qt::endl;
}

// Log lines built with this name the error's type only; what() is left out because it can contain
// the server's message.
QString typeName(const std::exception &error)
{
    return LogError::from(error).type;
}

} // namespace

// The references are kept, not owned, so the services must outlive this object and any call still
// running. One key serves both the credential store and the preferences.
CloudConfigService::CloudConfigService(CloudConfigApi &api, const CloudCryptoService &crypto, CredentialStore &secrets,
                                       Preferences &preferences, const QString &appId)
    : m_api(api)
    , m_crypto(crypto)
    , m_secrets(secrets)
    , m_preferences(preferences)
    , m_localKey(CloudCredentialKeys::config(appId))
{
}

QString CloudConfigService::sectionList(const OrderedJson &root)
{
    // Anything but an object gives "[]".
    QStringList names;
    if (root.is_object()) {
        for (const auto &[key, value] : root.items()) {
            names.append(QString::fromStdString(key));
        }
    }
    return QLatin1Char('[') + names.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QCoro::Task<CloudPullResult> CloudConfigService::pull(QString password, QString id, bool byUser)
{
    const QString name = byUser ? QStringLiteral("pullFromCloudByUserDetailed") : QStringLiteral("pullFromCloudDetailed");
    try {
        CloudConfigResponse response;
        if (byUser) {
            response = co_await m_api.getConfigByUser(id);
        } else {
            response = co_await m_api.getConfig(id);
        }
        const QString encrypted = response.encryptedConfig.value_or(QString());
        // A missing document and an empty one are treated alike: nothing is decrypted and the
        // local copy stays as it was.
        if (encrypted.isEmpty()) {
            UnifiedLog::info(kCloudConfigServiceTag, name + QStringLiteral(": status=empty"));
            co_return CloudPullResult{CloudPullStatus::empty, std::nullopt, QString()};
        }
        const QString updatedAt = response.updatedAt ? QString::number(*response.updatedAt) : QStringLiteral("null");
        const std::optional<QString> plain = co_await m_crypto.decrypt(encrypted, password);
        // A wrong password and a damaged document both arrive here as nullopt and cannot be told
        // apart. The log line records the length and the time, not the content.
        if (!plain) {
            UnifiedLog::warn(kCloudConfigServiceTag, name + QStringLiteral(": status=decrypt_failed encLen=")
                                       + QString::number(encrypted.size()) + QStringLiteral(" updatedAt=") + updatedAt);
            co_return CloudPullResult{CloudPullStatus::failed, std::nullopt, QString()};
        }
        std::optional<OrderedJson> root = parseJson(plain->toUtf8());
        // Valid JSON that is no object, such as "[1]", is refused too. The exception is caught
        // below and the pull reports `failed`, before the local copy is touched.
        if (!root || !root->is_object()) {
            throw JsonFormatError("cloud config: the document is not a JSON object");
        }
        // Errors in the local save are handled inside it, so a pull whose document was read still
        // reports `ok` when the device could not store it.
        co_await saveLocalConfig(*root);
        // The salt is passed on for the user route only; the session route leaves it empty.
        const QString userSalt = byUser ? response.userSalt.value_or(QString()) : QString();
        QString message = name + QStringLiteral(": status=ok encLen=") + QString::number(encrypted.size())
                          + QStringLiteral(" updatedAt=") + updatedAt;
        if (byUser) {
            message += QStringLiteral(" hasSalt=") + (userSalt.isEmpty() ? QStringLiteral("false") : QStringLiteral("true"));
        }
        // Must run before the next line moves `root` away. Only the entry names are logged, not
        // their values.
        UnifiedLog::info(kCloudConfigServiceTag, message + QStringLiteral(" sections=") + sectionList(*root));
        co_return CloudPullResult{CloudPullStatus::ok, std::move(root), userSalt};
    } catch (const std::exception &error) {
        UnifiedLog::warn(kCloudConfigServiceTag, name + QStringLiteral(": status=error type=") + typeName(error));
    }
    co_return CloudPullResult{CloudPullStatus::failed, std::nullopt, QString()};
}

QCoro::Task<CloudPullResult> CloudConfigService::pullFromCloudDetailed(QString password, QString sessionId)
{
    return pull(std::move(password), std::move(sessionId), false);
}

QCoro::Task<CloudPullResult> CloudConfigService::pullFromCloudByUserDetailed(QString password, QString userId)
{
    return pull(std::move(password), std::move(userId), true);
}

QCoro::Task<std::optional<std::pair<OrderedJson, QString>>> CloudConfigService::pullFromCloudByUser(QString password,
                                                                                                   QString userId)
{
    // Folds the detailed result: `empty` and `failed` both become nullopt, so a caller that must
    // tell them apart needs the detailed method.
    CloudPullResult result = co_await pullFromCloudByUserDetailed(password, userId);
    if (!result.config) {
        co_return std::nullopt;
    }
    co_return std::make_pair(std::move(*result.config), result.userSalt);
}

QCoro::Task<bool> CloudConfigService::push(OrderedJson root, QString password, QString salt, QString id, bool byUser)
{
    const QString name = byUser ? QStringLiteral("pushToCloudByUser") : QStringLiteral("pushToCloud");
    // The local copy is written before the upload and is not rolled back, so after a false result
    // the device holds the new document while the upload did not complete. A false therefore
    // speaks of encryption or upload, not of the local save.
    co_await saveLocalConfig(root);
    try {
        const QString encrypted = co_await m_crypto.encrypt(QString::fromUtf8(dumpJson(root)), password, salt);
        if (byUser) {
            // The save time returned by the API is not used here.
            co_await m_api.saveConfigByUser(id, encrypted);
        } else {
            co_await m_api.saveConfig(id, encrypted);
        }
        console(name + QStringLiteral(": 云端同步成功"));
        co_return true;
    } catch (const std::exception &error) {
        console(name + QStringLiteral(" error: ") + QString::fromUtf8(error.what()));
    }
    co_return false;
}

QCoro::Task<bool> CloudConfigService::pushToCloud(OrderedJson root, QString password, QString salt, QString sessionId)
{
    return push(std::move(root), std::move(password), std::move(salt), std::move(sessionId), false);
}

QCoro::Task<bool> CloudConfigService::pushToCloudByUser(OrderedJson root, QString password, QString salt, QString userId)
{
    return push(std::move(root), std::move(password), std::move(salt), std::move(userId), true);
}

QCoro::Task<> CloudConfigService::dropLegacyCopy()
{
    // The copy in the preferences sits under the same key as the one in the credential store.
    if (m_preferences.contains(m_localKey)) {
        co_await m_preferences.remove(m_localKey);
    }
}

QCoro::Task<> CloudConfigService::saveLocalConfig(OrderedJson root)
{
    try {
        // The new copy is written first: if that throws, the copy in the preferences is left in
        // place instead of both being lost.
        co_await m_secrets.write(m_localKey, QString::fromUtf8(dumpJson(root)));
        co_await dropLegacyCopy();
    } catch (const std::exception &error) {
        console(QStringLiteral("saveLocalConfig error: ") + typeName(error));
    }
}

QCoro::Task<> CloudConfigService::clearLocalConfig()
{
    // Touches the device only; the document on the server stays.
    try {
        co_await m_secrets.remove(m_localKey);
        co_await dropLegacyCopy();
    } catch (const std::exception &error) {
        console(QStringLiteral("clearLocalConfig error: ") + typeName(error));
    }
}

} // namespace morvik
