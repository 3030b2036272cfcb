/*
 * Builds and owns the app's long-lived services, from preferences and database up to the readers
 * and the library, and ties them together with borrowed pointers and callbacks. Start-up first has
 * the plain secrets taken out of the preferences file and only then constructs the object, which
 * creates a service after those it borrows from. Several services are also published as
 * process-wide instances. The library and both readers get at the repositories through a context
 * assembled on demand, and closing the window drains database, books and preferences within one
 * shared time limit.
 */
#include "app_services.h"

#include "ui/screens/changelog_sheet.h"
#include "ui/screens/kit_screens.h"

#include "core/database/app_database.h"
#include "core/platform/app_storage_paths.h"
#include "core/platform/desktop_window_bootstrap.h"
#include "features/library/desktop_file_dialogs.h"
#include "features/reader/screen/reader_services.h"
#include "features/ai/reader_companions.h"
#include "core/theme/app_theme.h"
#include "features/agent/reader_cloud_sync.h"
#include "features/agent/sync/reader_sync_controller.h"
#include "utils/detached_task.h"
#include "features/reader/pdf_screen/pdf_reader_services.h"
#include "features/library/highlight_repository.h"
#include "features/library/incoming_file_service.h"
#include "features/library/orphan_file_sweep.h"
#include "features/agent/reader_sync_config.h"
#include "cloud/cloud_credential_store.h"
#include "log/unified_log.h"
#include "platform/plain_secret_migration.h"
#include "services/session_storage.h"
#include "features/library/screens/library_services.h"
#include "features/library/screens/reader_route.h"
#include "features/reader/pdf_cjk_font_manager.h"
#include "core/pdf_engine/poppler_pdf_engine.h"
#include "ui/book_variant.h"
#include "ui/host/qml_ui_host.h"
#include "utils/detached_task.h"

#include <QCoro/QCoroFuture>
#include <QDeadlineTimer>
#include <QDir>
#include <QtConcurrent/QtConcurrentRun>

namespace wren {

namespace {

const QString kAppServicesTag = QStringLiteral("AppServices");

// The sweep is taken by value so that it lives in the coroutine's frame while the run is
// suspended, when the constructor's local is already gone. The books storage is only referenced
// and has to outlive the task.
QCoro::Task<> sweepOrphans(OrphanFileSweep sweep, BooksStorage &books)
{
    co_await sweep.run(books);
}

QCoro::Task<> tightenDataFolders(morvik::DataFolders folders)
{
    // The file work runs on a pool thread, so the constructor that starts this task does not wait
    // for it. The coroutine resumes with the number of changed entries and logs only when there
    // were some.
    QFuture<int> tightening = QtConcurrent::run(&morvik::DataFolders::tighten, folders);
    const int changed = co_await tightening;
    if (changed > 0) {
        morvik::UnifiedLog::info(kAppServicesTag, QStringLiteral("%1 files and folders made private to the user").arg(changed));
    }
}

} // namespace

// The secret migration and the constructor both take the path from here, so they open the same
// file.
QString AppServices::preferencesPath(const morvik::DataFolders &folders)
{
    return folders.appSupport() + QStringLiteral("/preferences.json");
}

// Opens a Preferences object of its own on the file the services use later, so the task must
// complete, final flush included, before an AppServices is constructed. The credential store is
// held by reference across the suspension and must stay alive until then. The result lists what
// the user has to enter again, which the entry code turns into a notice.
QCoro::Task<QStringList> AppServices::takePlainSecrets(morvik::DataFolders folders, morvik::CredentialStore &credentials,
                                                       QString appId)
{
    using Form = morvik::PlainSecret::Form;
    // A row names the preferences key, the secret fields inside it, the credential-store entry
    // that takes them, the form they have there and a readable label. The cloud drive row carries
    // four fields and uses Form::object; the other rows carry one field and use Form::text.
    std::vector<morvik::PlainSecret> secrets{
        {morvik::CloudCredentialKeys::credential(appId),
         {QStringLiteral("password"), QStringLiteral("secretKey"), QStringLiteral("accessToken"), QStringLiteral("refreshToken")},
         morvik::CloudCredentialKeys::credential(appId), Form::object, QStringLiteral("云盘密码或密钥")},
        {ReaderSyncConfigStore::kConfigKey, {QStringLiteral("password")}, ReaderSyncConfigStore::kPasswordKey, Form::text,
         QStringLiteral("WebDAV 密码")},
        {QLatin1String(morvik::SessionStorage::kSessionKey), {QStringLiteral("token")},
         QLatin1String(morvik::SessionStorage::kTokenKey), Form::text, QStringLiteral("登录凭证")},
        {SettingsRepository::kSettingsKey, {QStringLiteral("aiApiKey")}, SettingsRepository::kAiKeyEntry, Form::text,
         QStringLiteral("AI 密钥")},
    };
    morvik::Preferences preferences(preferencesPath(folders));
    morvik::PlainSecretMigration migration(preferences, credentials);
    const QStringList cleared = co_await migration.run(std::move(secrets));
    // The services open the file again: everything must be on disk before.
    preferences.flushBlocking(5000);
    co_return cleared;
}

// The order of the body matters, because later services keep pointers or references to earlier
// ones. In the initialiser list, m_databaseAnswersCutOff reads m_database and so must be declared
// after it in the class: members are initialised in declaration order, whatever order is written
// here.
AppServices::AppServices(const morvik::DataFolders &folders, std::unique_ptr<morvik::CredentialStore> credentials,
                         QObject *parent)
    : QObject(parent)
    , m_preferences(std::make_unique<morvik::Preferences>(preferencesPath(folders)))
    , m_credentials(std::move(credentials))
    , m_database(AppDatabase::inDataFolder(folders))
    , m_databaseAnswersCutOff{m_database.get()}
{
    setSharedDatabase(m_database);
    m_settingsRepository = std::make_unique<SettingsRepository>(*m_preferences, *m_credentials);
    m_settings = std::make_unique<SettingsController>(*m_settingsRepository);
    m_books = std::make_unique<BooksStorage>(*m_preferences);
    BooksStorage::setInstance(m_books.get());
    // libraryContext() resolves the data directory from this copy, so it has to be set before the
    // first context is built further down.
    m_folders = folders;
    // Before anything of this run makes a file: what changes from now on is not an orphan.
    OrphanFileSweep sweep(AppStoragePaths::resolveDataDirectory(folders), folders, QDateTime::currentDateTime());
    // Started but not awaited: this task and the next may still be running after the constructor
    // has returned and the app is in use.
    morvik::runDetached(sweepOrphans(std::move(sweep), *m_books), kAppServicesTag);
    morvik::runDetached(tightenDataFolders(folders), kAppServicesTag);
    PopplerPdfEngine::Options pdfEngine;
    pdfEngine.textCacheFolder = folders.cache() + QStringLiteral("/pdf_text");
    m_pdfEngine = std::make_unique<PopplerPdfEngine>(std::move(pdfEngine));
    m_stats = std::make_unique<ReadingStatsRepository>(*m_database);
    m_activities = std::make_unique<UserActivityRepository>(*m_database);
    m_uiHost = std::make_unique<morvik::QmlUiHost>(morvik::Clock::system());
    morvik::QmlUiHost::setInstance(m_uiHost.get());
    m_sync = std::make_unique<SyncIndicator>();
    ReaderServices::Parts reader;
    // A factory, so a call makes a new store over a fresh context. It captures this and reads the
    // members when called, which means it must not be used after these services are gone. The PDF
    // reader gets the same kind of factory below.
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
    reader.applyBrightness = [](bool dark) {
        morvik::runDetached(DesktopWindowBootstrap::instance().applyBrightness(dark), QStringLiteral("AppServices"));
    };
    // Puts the window back to the app theme's brightness after a reader has applied its own. The
    // theme is created after these services, so it is looked up at call time, and without one
    // nothing happens.
    reader.restoreBrightness = [] {
        if (AppTheme *theme = AppTheme::instance()) {
            morvik::runDetached(DesktopWindowBootstrap::instance().applyBrightness(theme->isDark()),
                                QStringLiteral("AppServices"));
        }
    };
    // Gives back the function that ends the watch. Without a sync controller that function is
    // empty, so the caller must test it before calling. The controller is looked up per call
    // because sync is set up only after this constructor.
    reader.watchRemoteBooks = [](std::function<void(const Book &)> offer) -> std::function<void()> {
        ReaderSyncController *controller = ReaderSyncController::instance();
        if (!controller) {
            return {};
        }
        // With the controller as context object, the connection also ends when the controller is
        // destroyed; disconnecting the saved handle after that merely returns false.
        const QMetaObject::Connection connection =
            QObject::connect(controller, &ReaderSyncController::remoteBookUpdated, controller, std::move(offer));
        return [connection] { QObject::disconnect(connection); };
    };
    // Schedules both the cloud push and the structural sync. Either is skipped when its instance
    // does not exist, so closing a book works without sync.
    reader.afterClose = [] {
        if (ReaderCloudSync *cloud = ReaderCloudSync::instance()) {
            cloud->schedulePush();
        }
        if (ReaderSyncController *controller = ReaderSyncController::instance()) {
            controller->scheduleStructural();
        }
    };
    reader.companions = makeReaderCompanions(*m_uiHost, *m_settings);
    // Both readers hand quotes to the same quote card.
    std::function<void(ReaderQuoteRequest)> shareQuote = reader.companions.shareQuote;
    // The parts are moved away here, so the quote callback had to be copied out beforehand for the
    // PDF reader.
    m_reader = std::make_unique<ReaderServices>(std::move(reader));
    PdfReaderServices::Parts pdf;
    pdf.store = [this]() -> std::shared_ptr<ReaderBookStore> {
        return std::make_shared<RepositoryReaderBookStore>(libraryContext(), m_activities.get());
    };
    pdf.engine = m_pdfEngine.get();
    pdf.preferences = m_preferences.get();
    pdf.settings = m_settings.get();
    pdf.database = m_database.get();
    pdf.loadHighlights = [](QString bookId) { return HighlightRepository::instance().loadByBook(bookId); };
    pdf.registerBlurFlush = [](const void *key, std::function<void()> flush) {
        DesktopWindowBootstrap::instance().registerBlurFlush(key, std::move(flush));
    };
    pdf.unregisterBlurFlush = [](const void *key) { DesktopWindowBootstrap::instance().unregisterBlurFlush(key); };
    pdf.applyBrightness = [](bool dark) {
        morvik::runDetached(DesktopWindowBootstrap::instance().applyBrightness(dark), QStringLiteral("PdfReader"));
    };
    // Derives the mode from the saved preference instead of asking the AppTheme object. The
    // settings are read when the callback runs, so a theme changed while the book was open is the
    // one restored.
    pdf.restoreBrightness = [settings = m_settings.get()] {
        const ThemeModePreference preference = settings->state().themeMode;
        const ThemeMode mode = preference == ThemeModePreference::dark    ? ThemeMode::Dark
                               : preference == ThemeModePreference::light ? ThemeMode::Light
                                                                          : ThemeMode::System;
        morvik::runDetached(DesktopWindowBootstrap::instance().restoreAppThemeBrightness(mode, nullptr),
                            QStringLiteral("PdfReader"));
    };
    pdf.schedulePush = [] {
        if (ReaderCloudSync *sync = ReaderCloudSync::instance()) {
            sync->schedulePush();
        }
    };
    pdf.shareQuote = std::move(shareQuote);
    m_pdfReader = std::make_unique<PdfReaderServices>(std::move(pdf));
    PdfReaderServices::setInstance(m_pdfReader.get());
    m_screens = std::make_unique<ScreenServices>(
        ScreenServices::Parts{m_uiHost.get(), m_settings.get(), m_sync.get(),
                              []() -> QCoro::Task<> {
                                  // The kit's screens are installed later in start-up, just before
                                  // the root is created, so they are looked up when the task runs.
                                  // Without them it finishes at once.
                                  if (morvik::KitScreens *kit = morvik::KitScreens::instance()) {
                                      co_await morvik::showChangelogOnUpgrade(*kit);
                                  }
                              },
                              m_reader.get()});
    ScreenServices::setInstance(m_screens.get());

    // These helpers are members because their users receive bare pointers. The folder picker must
    // exist before the scanner, and the save dialog before the share service.
    m_folderPicker = std::make_unique<DesktopFolderPicker>();
    m_scanner = std::make_unique<LocalBookScannerChannel>(m_folderPicker.get(), folders, QDir::homePath());
    m_filePicker = std::make_unique<DesktopBookFilePicker>();
    m_saveDialog = std::make_unique<DesktopSaveFileDialog>();
    m_share = std::make_unique<SaveOrCopyShareService>(m_saveDialog.get());
    m_incoming = std::make_unique<IncomingFileService>(
        folders, [host = m_uiHost.get()](morvik::SnackBar notice) { host->showSnackBar(std::move(notice)); });
    // The first context built directly in this constructor: books, PDF engine, statistics and
    // activities must all exist by now.
    m_library = std::make_unique<LibraryServices>(libraryContext());
    m_library->setScanner(m_scanner.get());
    m_library->setFilePicker(m_filePicker.get());
    m_library->setShare(m_share.get());
    m_library->setIncoming(m_incoming.get());
    // The book's notebook is a page of its own over whatever screen asked.
    m_library->setNotebookOpener([host = m_uiHost.get()](Book book) -> QCoro::Task<> {
        const QVariantMap properties{{QStringLiteral("book"), bookToVariant(book)}};
        morvik::UiView view(QUrl(QStringLiteral("qrc:/qt/qml/Wrenly/Notebook/features/notebook/screens/BookNotebookPage.qml")),
                            properties, nullptr, true);
        co_await host->present(std::move(view));
    });
    // Books open in the reader of whichever shell the window shows.
    m_readerRoute = std::make_unique<ReaderRoute>(nullptr);
    m_readerRoute->setUi(m_uiHost.get());
    ReaderRoute::setInstance(m_readerRoute.get());
    // The opener keeps the bare route pointer, so replacing m_readerRoute later would require
    // setting the opener again.
    m_library->setReaderOpener([route = m_readerRoute.get()](ReaderRequest request) {
        return route->open(std::move(request));
    });
    // Published last, so that whoever finds the instance also finds its helpers and openers in
    // place.
    LibraryServices::setInstance(m_library.get());
}

// Assembles a new context per call from services owned here and from process-wide ones, so a
// context must not be used after this object is destroyed. It dereferences m_books and
// m_pdfEngine, which must therefore exist; statistics and activities go in as pointers and would
// be null if asked for too early.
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
    // The destructor body runs before the members are destroyed, so these global pointers are
    // cleared while their objects still exist and cannot be picked up during the teardown.
    LibraryServices::setInstance(nullptr);
    PdfReaderServices::setInstance(nullptr);
    ReaderRoute::setInstance(nullptr);
    BooksStorage::setInstance(nullptr);
}

bool AppServices::drain(int timeoutMs)
{
    // One deadline covers all three waits. With 1000 ms, a database that takes 700 leaves at most
    // 300 for the books, and the preferences get what remains after them. Once the time is used up
    // the later calls still run, with a timeout of 0. A timeout of -1 means a deadline without
    // end, whose remaining time of -1 is also clamped to 0.
    const QDeadlineTimer deadline(timeoutMs);
    const bool database = m_database->waitForIdle(int(std::max<qint64>(0, deadline.remainingTime())));
    // The books storage is built on the preferences, so it is flushed first and the preferences
    // flush can still take its last changes to disk.
    const bool books = m_books->flushBlocking(int(std::max<qint64>(0, deadline.remainingTime())));
    const bool preferences = m_preferences->flushBlocking(int(std::max<qint64>(0, deadline.remainingTime())));
    // The results are combined only here; chaining the calls themselves with && would skip the
    // remaining flushes after the first one that timed out.
    return database && books && preferences;
}

} // namespace wren
