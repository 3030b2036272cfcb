#include "app_entry.h"

#include "app_config.h"
#include "app_startup.h"
#include "app_services.h"
#include "features/library/incoming_file_service.h"
#include "features/library/screens/library_services.h"
#include "core/platform/desktop_window_bootstrap.h"
#include "core/theme/app_theme.h"
#include "features/settings/cloud/cloud_sync_setup.h"
#include "features/agent/sync/reader_hooks.h"
#include "features/agent/sync/cloud_book_file_gate.h"
#include "kit_file_dialogs.h"
#include "features/agent/sync/reader_sync_services.h"
#include "features/agent/sync/sync_indicator_feed.h"
#include "core/database/app_database.h"
#include "log/unified_log.h"
#include "morvik_account.h"
#include "platform/deep_link_source.h"
#include "platform/keychain_credential_store.h"
#include "platform/plain_secret_migration.h"
#include "ui/host/ui_host.h"
#include "shot_director.h"
#include "ui/app_fonts.h"
#include "ui/qt_translations.h"
#include "ui/browser/morvik_browser.h"
#include "ui/kit_palette.h"
#include "utils/detached_task.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

Q_IMPORT_QML_PLUGIN(Morvik_UiPlugin)
Q_IMPORT_QML_PLUGIN(Wrenly_UiPlugin)
Q_IMPORT_QML_PLUGIN(Wrenly_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Wrenly_ReaderPlugin)
Q_IMPORT_QML_PLUGIN(Wrenly_AiPlugin)
Q_IMPORT_QML_PLUGIN(Wrenly_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Wrenly_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Wrenly_NotebookPlugin)

namespace wren {

namespace {
const QString kReaderWrenTag = QStringLiteral("ReaderWren");
const QUrl kRoot(QStringLiteral("qrc:/qt/qml/Wrenly/Shell/ui/qml/ReaderWrenApp.qml"));

ThemeMode themeModeOf(ThemeModePreference preference)
{
    switch (preference) {
    case ThemeModePreference::light:
        return ThemeMode::Light;
    case ThemeModePreference::dark:
        return ThemeMode::Dark;
    case ThemeModePreference::system:
        break;
    }
    return ThemeMode::System;
}

// A "reader://oauth?ticket=…" link completes a cloud-drive sign-in; the ticket
// goes to the sign-in flow once cloud sync is there, and never to the log.
void handleLink(const std::optional<QUrl> &link)
{
    if (!link) {
        return;
    }
    morvik::UnifiedLog::info(kReaderWrenTag, QStringLiteral("deep link received: ") + link->scheme() + QStringLiteral("://")
                                       + link->host());
    if (const auto ticket = oauthTicketOf(link); ticket && appOAuthTicketSink()) {
        appOAuthTicketSink()(*ticket);
    }
}
} // namespace

std::function<void(const QString &)> &appOAuthTicketSink()
{
    static std::function<void(const QString &)> sink;
    return sink;
}

std::function<void()> &appCloudProviderRegistration()
{
    static std::function<void()> registration;
    return registration;
}

void prepareProcess()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The desktop portal's file dialogs, native on every desktop that runs
    // one; without a portal, Qt falls back to the desktop theme's dialogs.
    // A theme the user chose wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORMTHEME") && !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        qputenv("QT_QPA_PLATFORMTHEME", "xdgdesktopportal");
    }
    QtWebEngineQuick::initialize();
}

namespace {

QCoro::Task<bool> startApp(AppHost &host, QStringList arguments)
{
    const morvik::PlatformServices platform = host.platform();
    QQmlEngine *engine = &host.engine();
    // Qt 6.4 does not look for the app's QML modules in their resource folder by itself.
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    const morvik::DataFolders folders = morvik::DataFolders::standard();

    DesktopWindowBootstrap &window = DesktopWindowBootstrap::instance();
    co_await window.init(platform.window);
    const QString versionName = platform.package.version;
    const int buildNumber = buildNumberOf(platform.package);

    installCloudSync(readerAccountConfig(versionName, buildNumber).apiBaseUrl, readerBaiduClientId());
    if (appCloudProviderRegistration()) {
        appCloudProviderRegistration()();
    }
    if (platform.deepLinks) {
        handleLink(platform.deepLinks->initialLink());
        QObject::connect(platform.deepLinks, &morvik::DeepLinkSource::linkReceived, platform.deepLinks,
                         [](const QUrl &link) { handleLink(link); });
    }

    auto keyring = std::make_unique<morvik::KeychainCredentialStore>();
    // Before anything reads them: no secret stays readable in the preferences file.
    const QStringList secretsToReEnter =
        co_await AppServices::takePlainSecrets(folders, *keyring, readerAccountConfig(versionName, buildNumber).appId);
    auto *services = new AppServices(folders, std::move(keyring), engine);
    // Books named on the command line, and later those another launch hands
    // over, reach the shelf as private copies.
    services->incomingFiles().receive(arguments);
    if (platform.deepLinks) {
        QObject::connect(platform.deepLinks, &morvik::DeepLinkSource::argumentsReceived, &services->incomingFiles(),
                         [incoming = &services->incomingFiles()](const QStringList &forwarded) {
                             incoming->receive(forwarded);
                         });
    }
    // Closing waits a moment for the last saves: database, preferences, then the log.
    window.addCloseDrain([services = QPointer<AppServices>(services)](int timeoutMs) {
        return !services || services->drain(timeoutMs);
    });
    window.addCloseDrain(&morvik::UnifiedLog::flushBlocking);

    // The reader's cloud sync: its change slots are filled now, whatever the
    // credential, so that changes made while sync is off still go up later.
    const LibraryContext library = services->libraryContext();
    ReaderSyncServices::Inputs syncInputs;
    syncInputs.dataDir = library.dataDirectory;
    syncInputs.stateFolder = folders.appSupport();
    syncInputs.preferences = &services->preferences();
    syncInputs.credentials = &services->credentials();
    syncInputs.storage = &services->books();
    syncInputs.highlights = &library.highlights;
    syncInputs.database = &sharedDatabase();
    syncInputs.stats = library.stats;
    syncInputs.activities = library.activities;
    syncInputs.clock = &morvik::Clock::system();
    auto *sync = new ReaderSyncServices(std::move(syncInputs), engine);
    sync->install();
    // The sidebar's capsule, the shelf's badge, the sync status row and the
    // sync history follow this sync.
    new SyncIndicatorFeed(services->screens().sync(), *sync, services->screens().ui(), sync);
    // The shelf learns of backed-up files, downloads them before opening and releases local copies.
    services->library().setFiles(new CloudBookFileGate(sync->bookFiles(), sync));
    sync->refreshScreensOf(services->library());
    window.setSyncHooks(DesktopWindowBootstrap::SyncHooks{
        [sync = QPointer<ReaderSyncServices>(sync)] { return sync && sync->controller().isActive(); },
        [sync = QPointer<ReaderSyncServices>(sync)] {
            if (sync) {
                morvik::runDetached(sync->controller().syncOnWindowFocus(), kReaderWrenTag);
            }
        },
        [sync = QPointer<ReaderSyncServices>(sync)] {
            if (sync) {
                sync->controller().scheduleStructural();
            }
        }});
    window.addCloseDrain([sync = QPointer<ReaderSyncServices>(sync)](int timeoutMs) {
        return !sync || sync->drain(timeoutMs);
    });

    auto *theme = new AppTheme(platform.colorScheme, engine);
    AppTheme::setInstance(theme);
    bindKitPalette(*theme);
    installAppFonts();
    installQtTranslations();
    morvik::MorvikBrowser::instance().setLauncher(platform.urls);
    SettingsController &settings = services->settings();
    QObject::connect(&settings, &SettingsController::settingsChanged, theme,
                     [theme, &settings] { theme->setMode(themeModeOf(settings.state().themeMode)); });
    QObject::connect(theme, &AppTheme::brightnessChanged, theme, [](bool dark) {
        morvik::runDetached(DesktopWindowBootstrap::instance().applyBrightness(dark), kReaderWrenTag);
    });
    morvik::runDetached(window.applyBrightness(theme->isDark()), kReaderWrenTag);

    // The book that was open when the app last ran: the bookshelf reopens it.
    BookRepository repository(services->libraryContext());
    auto resume = repository.resolveStartupResumeBook();
    const std::optional<Book> initialBook = co_await std::move(resume);
    QVariantMap rootProperties;
    if (initialBook) {
        rootProperties.insert(QStringLiteral("initialBook"),
                              QJsonDocument::fromJson(morvik::dumpJson(initialBook->toJson())).toVariant());
    }
    static ReaderHooks *hooks = nullptr;
    if (!hooks) {
        hooks = new ReaderHooks(folders);
    }
    hooks->setVersion(versionName, buildNumber);
    hooks->setSync(sync);

    morvik::MorvikAppHost kitHost;
    kitHost.engine = engine;
    kitHost.window = host.window();
    kitHost.platform = platform;
    kitHost.preferences = &services->preferences();
    kitHost.credentials = &services->credentials();
    kitHost.clock = &morvik::Clock::system();
    kitHost.showRoot = [&host, rootProperties, services, urls = platform.urls, engine] {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        // The consent and start-up gates need the kit's services before the root exists.
        installKitScreens(services->screens().ui(), urls, engine);
        return host.setRoot(kRoot, rootProperties);
    };
    const bool shown = co_await morvik::runMorvikApp(kitHost, readerAccountConfig(versionName, buildNumber), *hooks);
    window.logReady();
    if (shown && !secretsToReEnter.isEmpty()) {
        morvik::SnackBar notice;
        notice.text = morvik::PlainSecretMigration::reEntryMessage(secretsToReEnter);
        notice.duration = std::chrono::seconds(20);
        services->screens().ui().showSnackBar(std::move(notice));
    }
    if (std::shared_ptr<ShotDirector> shots = ShotDirector::fromEnvironment(); shots && shown && host.window()) {
        morvik::spawnDetached(kReaderWrenTag, [shots, services, quickWindow = host.window()] {
            return shots->run(*services, *quickWindow);
        });
    }
    co_return shown;
}

} // namespace

QCoro::Task<bool> appMain(AppHost &host, QStringList arguments)
{
    return inAppErrorZone([&host, arguments = std::move(arguments)] { return startApp(host, arguments); });
}

} // namespace wren
