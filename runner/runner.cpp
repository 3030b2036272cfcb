#include "runner.h"

#include "runner_window.h"
#include "single_instance.h"
#include "termination_signals.h"

#include "log/unified_log.h"
#include "platform/deep_link_source.h"
#include "platform/screen_info.h"
#include "platform/system_color_scheme.h"
#include "platform/url_launcher.h"
#include "platform/window_manager.h"

#include <QGuiApplication>

#include <optional>

#include <wrenly_version.h>

namespace wren::runner {

namespace {
constexpr QSize kInitialSize(1280, 820);
constexpr QPoint kInitialOrigin(10, 10);
} // namespace

int runApplication(const QStringList &arguments, const RunnerOptions &options)
{
    SingleInstance instance(options.instanceSocket.isEmpty() ? SingleInstance::defaultSocketPath()
                                                             : options.instanceSocket);
    if (instance.claim(arguments) == SingleInstance::Role::Secondary) {
        return 0;
    }

    morvik::DesktopUrlLauncher urlLauncher;
    morvik::QtScreenInfo screenInfo;
    morvik::DesktopColorScheme colorScheme;
    morvik::DeepLinkSource deepLinks;
    deepLinks.setInitialArguments(arguments);

    morvik::PlatformServices platform;
    platform.screens = &screenInfo;
    platform.urls = &urlLauncher;
    platform.colorScheme = &colorScheme;
    platform.deepLinks = &deepLinks;
    platform.package = {QStringLiteral(WRENLY_APP_NAME), QStringLiteral("reader_wren"),
                        QStringLiteral(WRENLY_VERSION), WRENLY_BUILD_NUMBER};

    RunnerWindow window(QStringLiteral("Wrenly"), kInitialSize, kInitialOrigin, platform);
    morvik::WindowManager *windowManager = window.platform().window;

    // The title bar follows the desktop's light or dark setting while the app runs.
    const auto applyTitleBar = [&] { windowManager->setTitleBarDark(colorScheme.isDark()); };
    applyTitleBar();
    QObject::connect(&colorScheme, &morvik::SystemColorScheme::schemeChanged, windowManager, applyTitleBar);

    QObject::connect(&instance, &SingleInstance::argumentsReceived, &deepLinks,
                     [&](const QStringList &forwarded) {
                         deepLinks.deliverArguments(forwarded);
                         window.view().requestActivate();
                     });

    if (!options.appEntry) {
        return 1;
    }
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &window.view(),
                     [&] { window.view().close(); });

    // The entry may finish before the event loop runs (a root that fails at
    // once) or later (after its start-up hooks): both end the process with 1.
    std::optional<bool> started;
    QCoro::connect(options.appEntry(window, arguments), &window.view(), [&started](bool ok) {
        started = ok;
        if (!ok) {
            QCoreApplication::exit(1);
        }
    });
    if (started == false) {
        return 1;
    }
    const int code = QGuiApplication::exec();
    morvik::UnifiedLog::flushBlocking(2000);
    return code;
}

} // namespace wren::runner
