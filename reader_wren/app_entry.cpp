#include "app_entry.h"

#include "core/app_services.h"
#include "core/platform/desktop_window_bootstrap.h"
#include "core/theme/app_theme.h"
#include "log/unified_log.h"
#include "platform/deep_link_source.h"
#include "platform/keychain_credential_store.h"
#include "utils/detached_task.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

Q_IMPORT_QML_PLUGIN(Wrenly_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Wrenly_ReaderPlugin)

namespace wren {

namespace {
const QString kTag = QStringLiteral("ReaderWren");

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

QCoro::Task<> startUp(morvik::PlatformServices platform)
{
    co_await morvik::UnifiedLog::init(platform.package.version, platform.package.appName);
    DesktopWindowBootstrap::instance().logReady();
}
} // namespace

void prepareProcess()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QtWebEngineQuick::initialize();
}

bool appMain(AppHost &host, const QStringList &arguments)
{
    Q_UNUSED(arguments);
    const morvik::PlatformServices &platform = host.platform();

    DesktopWindowBootstrap &window = DesktopWindowBootstrap::instance();
    morvik::runDetached(window.init(platform.window), kTag);
    morvik::runDetached(startUp(platform), kTag);

    auto *services = new AppServices(morvik::DataFolders::standard(),
                                     std::make_unique<morvik::KeychainCredentialStore>(), &host.engine());
    // Closing waits a moment for the last saves: database, preferences, then the log.
    window.addCloseDrain([services = QPointer<AppServices>(services)](int timeoutMs) {
        return !services || services->drain(timeoutMs);
    });
    window.addCloseDrain(&morvik::UnifiedLog::flushBlocking);

    if (platform.deepLinks) {
        // Only where a link came from is logged: its query can carry a ticket.
        QObject::connect(platform.deepLinks, &morvik::DeepLinkSource::linkReceived,
                         platform.deepLinks, [](const QUrl &link) {
                             morvik::UnifiedLog::info(kTag, QStringLiteral("deep link received: ")
                                                                + link.scheme() + QStringLiteral("://")
                                                                + link.host());
                         });
    }

    auto *theme = new AppTheme(platform.colorScheme, &host.engine());
    AppTheme::setInstance(theme);
    SettingsController &settings = services->settings();
    QObject::connect(&settings, &SettingsController::settingsChanged, theme,
                     [theme, &settings] { theme->setMode(themeModeOf(settings.state().themeMode)); });
    QObject::connect(theme, &AppTheme::brightnessChanged, theme,
                     [](bool dark) { morvik::runDetached(DesktopWindowBootstrap::instance().applyBrightness(dark), kTag); });
    morvik::runDetached(window.applyBrightness(theme->isDark()), kTag);

    QQuickStyle::setStyle(QStringLiteral("Material"));
    return host.setRoot(QUrl(QStringLiteral("qrc:/qt/qml/Wrenly/Shell/ui/qml/ReaderWrenApp.qml")));
}

} // namespace wren
