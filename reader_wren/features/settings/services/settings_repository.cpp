/*
 * Keeps the settings as one JSON text in the preferences and the AI key in the credential store.
 * Loading joins the two and brings older data into this form; saving writes the preferences first
 * and then updates the key. m_keyUnreadable links both directions: it records that an empty key
 * came from a failed read, not from the user.
 */
#include "settings_repository.h"

#include "log/unified_log.h"

namespace wren {

using morvik::OrderedJson;

namespace {
const QString kSettingsRepositoryTag = QStringLiteral("SettingsRepository");
}

SettingsRepository::SettingsRepository(morvik::Preferences &preferences, morvik::CredentialStore &credentials)
    : m_preferences(preferences)
    , m_credentials(credentials)
{
}

// A missing entry and a failed read both give an empty key, but only the failure sets the flag.
// Settings therefore still load when the credential store does not answer.
QCoro::Task<QString> SettingsRepository::readStoredKey()
{
    try {
        const std::optional<QString> key = co_await m_credentials.read(kAiKeyEntry);
        m_keyUnreadable = false;
        co_return key.value_or(QString());
    } catch (const std::exception &error) {
        m_keyUnreadable = true;
        morvik::UnifiedLog::warn(kSettingsRepositoryTag, QStringLiteral("AI key could not be read: ") + QString::fromUtf8(error.what()));
    }
    co_return QString();
}

QCoro::Task<AppSettings> SettingsRepository::loadSettings()
{
    const QString stored = m_preferences.getString(kSettingsKey).value_or(QString());
    if (stored.isEmpty()) {
        AppSettings settings;
        // The key must be read before the save below, because saving an empty key removes the
        // stored one.
        settings.aiApiKey = co_await readStoredKey();
        if (const std::optional<bool> grid = m_preferences.getBool(kLegacyGridKey)) {
            settings.isGridView = *grid;
            co_await saveSettings(settings);
        }
        co_return settings;
    }

    AppSettings settings;
    const std::optional<OrderedJson> json = morvik::parseJson(stored.toStdString());
    try {
        if (!json || !json->is_object()) {
            throw std::runtime_error("not a JSON object");
        }
        settings = AppSettings::fromJson(*json);
    } catch (const std::exception &error) {
        morvik::UnifiedLog::warn(kSettingsRepositoryTag, QStringLiteral("stored settings unreadable, using defaults: ") + QString::fromUtf8(error.what()));
        // The unreadable text stays in the preferences until the next save replaces it.
        settings = AppSettings();
    }

    if (settings.aiApiKey.isEmpty()) {
        settings.aiApiKey = co_await readStoredKey();
        co_return settings;
    }
    // A key from an earlier installation moves to the credential store; the
    // JSON loses it only once the store has accepted it.
    try {
        co_await m_credentials.write(kAiKeyEntry, settings.aiApiKey);
    } catch (const std::exception &error) {
        morvik::UnifiedLog::warn(kSettingsRepositoryTag, QStringLiteral("AI key not moved to the credential store: ") + QString::fromUtf8(error.what()));
        // The JSON still holds the key, so the next load tries the move again.
        co_return settings;
    }
    if (!co_await m_preferences.setString(kSettingsKey, QString::fromUtf8(morvik::dumpJson(settings.toJson())))) {
        morvik::UnifiedLog::warn(kSettingsRepositoryTag, QStringLiteral("settings without the AI key could not be written"));
    }
    co_return settings;
}

QCoro::Task<> SettingsRepository::saveSettings(AppSettings settings)
{
    const bool settingsWritten =
        co_await m_preferences.setString(kSettingsKey, QString::fromUtf8(morvik::dumpJson(settings.toJson())));
    const bool gridWritten = co_await m_preferences.setBool(kLegacyGridKey, settings.isGridView);
    if (!settingsWritten || !gridWritten) {
        throw std::runtime_error("设置未能保存到磁盘");
    }
    if (!settings.aiApiKey.isEmpty()) {
        co_await m_credentials.write(kAiKeyEntry, settings.aiApiKey);
        // An empty key normally means the user cleared it, so the entry is removed. After a failed
        // read it is left alone: otherwise merely changing the theme would delete a key that could
        // not be read.
        m_keyUnreadable = false;
    } else if (!m_keyUnreadable) {
        co_await m_credentials.remove(kAiKeyEntry);
    }
}

} // namespace wren
