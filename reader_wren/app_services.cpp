#include "app_services.h"

#include "ui/screens/changelog_sheet.h"
#include "ui/screens/kit_screens.h"

#include "core/database/app_database.h"
#include "core/platform/app_storage_paths.h"
#include "core/platform/desktop_window_bootstrap.h"
#include "features/library/desktop_file_dialogs.h"
#include "features/reader/screen/reader_services.h"
#include "features/library/highlight_repository.h"
#include "features/library/incoming_file_service.h"
#include "features/library/screens/library_services.h"
#include "features/library/screens/reader_route.h"
#include "features/reader/pdf_cjk_font_manager.h"
#include "core/pdf_engine/poppler_pdf_engine.h"
#include "ui/host/qml_ui_host.h"

#include <QDeadlineTimer>
#include <QDir>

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
    ReaderServices::Parts reader;
    reader.store = [this]() -> std::shared_ptr<ReaderBookStore> {
        return std::make_shared<RepositoryReaderBookStore>(libraryContext(), m_activities.get());
    };
    reader.preferences = m_preferences.get();
    reader.settings = m_settings.get();
    reader.database = m_database.get();
    reader.readerDir = AppStoragePaths::resolveDataDirectory(folders) + QStringLiteral("/reader");
    reader.assetRoot = ReaderServices::defaultAssetRoot();
    reader.registerBlurFlush = [](const void *key, std::function<void()> flush) {
        DesktopWindowBootstrap::instance().registerBlurFlush(key, std::move(flush));
    };
    reader.unregisterBlurFlush = [](const void *key) { DesktopWindowBootstrap::instance().unregisterBlurFlush(key); };
    m_reader = std::make_unique<ReaderServices>(std::move(reader));
    m_screens = std::make_unique<ScreenServices>(
        ScreenServices::Parts{m_uiHost.get(), m_settings.get(), m_sync.get(),
                              []() -> QCoro::Task<> {
                                  if (morvik::KitScreens *kit = morvik::KitScreens::instance()) {
                                      co_await morvik::showChangelogOnUpgrade(*kit);
                                  }
                              },
                              m_reader.get()});
    ScreenServices::setInstance(m_screens.get());

    m_folderPicker = std::make_unique<DesktopFolderPicker>();
    m_scanner = std::make_unique<LocalBookScannerChannel>(m_folderPicker.get(), folders, QDir::homePath());
    m_filePicker = std::make_unique<DesktopBookFilePicker>();
    m_saveDialog = std::make_unique<DesktopSaveFileDialog>();
    m_share = std::make_unique<SaveOrCopyShareService>(m_saveDialog.get());
    m_incoming = std::make_unique<IncomingFileService>(folders);
    m_library = std::make_unique<LibraryServices>(libraryContext());
    m_library->setScanner(m_scanner.get());
    m_library->setFilePicker(m_filePicker.get());
    m_library->setShare(m_share.get());
    m_library->setIncoming(m_incoming.get());
    // Books open in the reader of whichever shell the window shows.
    m_readerRoute = std::make_unique<ReaderRoute>(nullptr);
    ReaderRoute::setInstance(m_readerRoute.get());
    m_library->setReaderOpener([route = m_readerRoute.get()](ReaderRequest request) {
        return route->open(std::move(request));
    });
    LibraryServices::setInstance(m_library.get());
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
    LibraryServices::setInstance(nullptr);
    ReaderRoute::setInstance(nullptr);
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
