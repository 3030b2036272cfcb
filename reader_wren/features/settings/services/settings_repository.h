#pragma once

#include "features/settings/models/app_settings.h"

#include "platform/credential_store.h"
#include "platform/preferences.h"

#include <QCoro/QCoroTask>

namespace wren {

// Stores AppSettings as one JSON text in the preferences and the AI key in the
// credential store.
class SettingsRepository
{
public:
    static inline const QString kSettingsKey = QStringLiteral("reader_wren.global_settings");
    static inline const QString kLegacyGridKey = QStringLiteral("is_grid_view");
    static inline const QString kAiKeyEntry = QStringLiteral("reader_wren.ai_api_key");

    SettingsRepository(morvik::Preferences &preferences, morvik::CredentialStore &credentials);

    QCoro::Task<AppSettings> loadSettings();
    // Fails when the preferences cannot be written or the credential store refuses the key.
    QCoro::Task<> saveSettings(AppSettings settings);

private:
    QCoro::Task<QString> readStoredKey();

    morvik::Preferences &m_preferences;
    morvik::CredentialStore &m_credentials;
    // The key could not be read: an empty key then means "unknown", and a
    // save must not delete the stored one.
    bool m_keyUnreadable = false;
};

} // namespace wren
