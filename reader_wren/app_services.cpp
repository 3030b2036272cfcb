#include "app_services.h"

#include "core/database/app_database.h"
#include "core/platform/app_storage_paths.h"
#include "features/library/highlight_repository.h"
#include "features/reader/pdf_cjk_font_manager.h"
#include "core/pdf_engine/poppler_pdf_engine.h"
#include "ui/host/qml_ui_host.h"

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
    m_folders = folders;
    m_pdfEngine = std::make_unique<PopplerPdfEngine>();
    m_stats = std::make_unique<ReadingStatsRepository>(*m_database);
    m_activities = std::make_unique<UserActivityRepository>(*m_database);
    m_uiHost = std::make_unique<morvik::QmlUiHost>(morvik::Clock::system());
    morvik::QmlUiHost::setInstance(m_uiHost.get());
    m_sync = std::make_unique<SyncIndicator>();
    m_screens = std::make_unique<ScreenServices>(ScreenServices::Parts{m_uiHost.get(), m_settings.get(), m_sync.get(), {}});
    ScreenServices::setInstance(m_screens.get());
}

LibraryContext AppServices::libraryContext()
{
    return LibraryContext{*m_books,
                          HighlightRepository::instance(),
                          *m_pdfEngine,
                          PdfCjkFontManager::instance(),
                          morvik::Clock::system(),
                          AppStoragePaths::resolveDataDirectory(m_folders),
                          m_folders,
                          m_stats.get(),
                          m_activities.get()};
}

AppServices::~AppServices()
{
    BooksStorage::setInstance(nullptr);
}

bool AppServices::drain(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    const bool database = m_database->waitForIdle(int(std::max<qint64>(0, deadline.remainingTime())));
    const bool books = m_books->flushBlocking(int(std::max<qint64>(0, deadline.remainingTime())));
    const bool preferences = m_preferences->flushBlocking(int(std::max<qint64>(0, deadline.remainingTime())));
    return database && books && preferences;
}

} // namespace wren
