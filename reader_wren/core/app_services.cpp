/*
 * Builds the core services in dependency order, with the settings and the book list on top of the
 * preferences, and registers the database and the book list for use across the process.
 */
#include "app_services.h"

#include "core/database/app_database.h"

#include <QDeadlineTimer>

namespace wren {

AppServices::AppServices(const morvik::DataFolders &folders, std::unique_ptr<morvik::CredentialStore> credentials,
                         QObject *parent)
    : QObject(parent)
    , m_preferences(std::make_unique<morvik::Preferences>(folders.appSupport() + QStringLiteral("/preferences.json")))
    , m_credentials(std::move(credentials))
    , m_database(AppDatabase::inDataFolder(folders))
{
    setSharedDatabase(m_database);
    m_settingsRepository = std::make_unique<SettingsRepository>(*m_preferences, *m_credentials);
    m_settings = std::make_unique<SettingsController>(*m_settingsRepository);
    m_books = std::make_unique<BooksStorage>(*m_preferences);
    BooksStorage::setInstance(m_books.get());
}

AppServices::~AppServices()
{
    // Runs before the members are destroyed, so the global pointer is cleared while m_books still
    // exists.
    BooksStorage::setInstance(nullptr);
}

bool AppServices::drain(int timeoutMs)
{
    // One deadline serves both waits: of 3000 ms, a database wait of 1000 leaves 2000 for the
    // preferences. Both results are stored first, so a failed database wait does not skip the
    // flush.
    const QDeadlineTimer deadline(timeoutMs);
    const bool database = m_database->waitForIdle(int(std::max<qint64>(0, deadline.remainingTime())));
    const bool preferences = m_preferences->flushBlocking(int(std::max<qint64>(0, deadline.remainingTime())));
    return database && preferences;
}

} // namespace wren
