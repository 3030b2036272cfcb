/*
 * Reads and writes the agent's sync setting, which is split between JSON in the preferences and a
 * password in the credential store. load starts from the defaults, fills in the JSON fields and
 * then takes the password from the JSON, moving it over on the way, or else from the store. save
 * writes the password first and the JSON second. The last sync time has its own key, so recording
 * it does not rewrite the setting.
 */
#include "reader_sync_config.h"

#include "core/json_fields.h"
#include "features/agent/sync/cloud_backend_factory.h"
#include "log/unified_log.h"

#include "cloud/morvik_cloud_paths.h"

#include <stdexcept>

namespace wren {

using morvik::OrderedJson;
using morvik::toStd;

QString ReaderSyncConfig::defaultRootDir()
{
    return morvik::MorvikCloudPaths::webdavWorkDir(kReaderAppCode);
}

bool ReaderSyncConfig::isComplete() const
{
    // A password of blanks counts as set. A rootDir of "/" passes too, although normalizedRootDir
    // makes it empty; the migration then leaves the folder out.
    return !url.trimmed().isEmpty() && !username.trimmed().isEmpty() && !password.isEmpty()
        && !rootDir.trimmed().isEmpty();
}

QString ReaderSyncConfig::normalizedRootDir() const
{
    QString folder = rootDir.trimmed();
    // "//Notes/Reader/" becomes "Notes/Reader": inner slashes stay. A text of slashes alone ends
    // up empty, which also ends the loops.
    while (folder.startsWith(QLatin1Char('/'))) {
        folder.remove(0, 1);
    }
    while (folder.endsWith(QLatin1Char('/'))) {
        folder.chop(1);
    }
    return folder;
}

ReaderSyncConfig ReaderSyncConfig::copyWith(bool newAutoSync) const
{
    ReaderSyncConfig copy = *this;
    copy.autoSync = newAutoSync;
    return copy;
}

ReaderSyncConfigStore::ReaderSyncConfigStore(morvik::Preferences &preferences, morvik::CredentialStore &secrets)
    : m_preferences(preferences)
    , m_secrets(secrets)
{
}

QCoro::Task<ReaderSyncConfig> ReaderSyncConfigStore::load()
{
    ReaderSyncConfig config;
    const QString stored = m_preferences.getString(kConfigKey).value_or(QString());
    // Without stored JSON the credential store is not asked, so the password stays empty.
    if (stored.isEmpty()) {
        co_return config;
    }
    std::optional<OrderedJson> json = morvik::parseJson(stored.toUtf8());
    if (!json || !json->is_object()) {
        co_return ReaderSyncConfig{};
    }
    std::optional<QString> legacyPassword;
    try {
        config.url = JsonFields::optionalText(*json, "url").value_or(QString());
        config.username = JsonFields::optionalText(*json, "username").value_or(QString());
        // Fields missing from the JSON take the defaults: the standard folder, and automatic sync
        // on.
        config.rootDir = JsonFields::optionalText(*json, "rootDir").value_or(ReaderSyncConfig::defaultRootDir());
        config.autoSync = JsonFields::optionalBool(*json, "autoSync").value_or(true);
        legacyPassword = JsonFields::optionalText(*json, "password");
    } catch (const std::exception &) {
        // Returns a fresh default instead of config, which may already hold the fields read before
        // the one that failed.
        co_return ReaderSyncConfig{};
    }
    if (legacyPassword) {
        // Written by an earlier version in the clear: it leaves the
        // preferences only once the credential store holds it.
        config.password = *legacyPassword;
        // The order matters: if the write throws, the erase is never reached and the preferences
        // keep the only copy. The loaded setting has the password either way.
        try {
            co_await m_secrets.write(kPasswordKey, *legacyPassword);
            json->erase("password");
            co_await m_preferences.setString(kConfigKey, QString::fromUtf8(morvik::dumpJson(*json)));
        } catch (const std::exception &error) {
            morvik::UnifiedLog::warn(QStringLiteral("agent_cloud_sync"),
                                     QStringLiteral("legacy password stays until the credential store works: ")
                                         + QString::fromUtf8(error.what()));
        }
        co_return config;
    }
    // If reading fails, the other fields are still returned, so autoSync keeps its stored value
    // while isComplete gives false.
    try {
        config.password = (co_await m_secrets.read(kPasswordKey)).value_or(QString());
    } catch (const std::exception &error) {
        morvik::UnifiedLog::warn(QStringLiteral("agent_cloud_sync"),
                                 QStringLiteral("legacy password unreadable: ") + QString::fromUtf8(error.what()));
    }
    co_return config;
}

QCoro::Task<> ReaderSyncConfigStore::save(ReaderSyncConfig config)
{
    // Leaves the password out, so the next load looks for it in the credential store.
    const OrderedJson json{{"url", toStd(config.url)},
                           {"username", toStd(config.username)},
                           {"rootDir", toStd(config.rootDir)},
                           {"autoSync", config.autoSync}};
    // An empty password deletes the stored one, so an old password does not come back at the next
    // load.
    if (config.password.isEmpty()) {
        co_await m_secrets.remove(kPasswordKey);
    } else {
        co_await m_secrets.write(kPasswordKey, config.password);
    }
    // The preferences keep a change they failed to write in memory, where it
    // would read back as saved until the app quits.
    if (!co_await m_preferences.setString(kConfigKey, QString::fromUtf8(morvik::dumpJson(json)))) {
        throw std::runtime_error("同步设置未能保存到磁盘");
    }
}

QCoro::Task<> ReaderSyncConfigStore::markSynced(QDateTime time)
{
    co_await m_preferences.setInt(kLastSyncKey, time.toMSecsSinceEpoch());
}

std::optional<QDateTime> ReaderSyncConfigStore::lastSyncAt() const
{
    // Before the first sync there is no value, rather than a date in 1970.
    if (const std::optional<qint64> ms = m_preferences.getInt(kLastSyncKey)) {
        return QDateTime::fromMSecsSinceEpoch(*ms);
    }
    return std::nullopt;
}

} // namespace wren
