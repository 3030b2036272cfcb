#include "runner.h"

#include "runner_window.h"
#include "single_instance.h"
#include "termination_signals.h"

#include "log/unified_log.h"
#include "platform/data_folders.h"
#include "platform/deep_link_source.h"
#include "platform/screen_info.h"
#include "platform/system_color_scheme.h"
#include "platform/url_launcher.h"
#include "platform/window_manager.h"

#include <QGuiApplication>

#include <cstdio>
#include <optional>

#include <wrenly_version.h>

namespace wren::runner {

namespace {
constexpr QSize kInitialSize(1280, 820);
constexpr QPoint kInitialOrigin(10, 10);
const QString kRunnerTag = QStringLiteral("Runner");

// Said on the terminal too: a launch that ends here shows no window.
void tellUser(const QString &text)
{
    morvik::UnifiedLog::warn(kRunnerTag, text);
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
}

// Runs the entry; anything it throws ends start-up like a root that failed.
QCoro::Task<bool> guardedEntry(AppEntry entry, AppHost &host, QStringList arguments)
{
    try {
        co_return co_await entry(host, std::move(arguments));
    } catch (...) {
        const morvik::LogError error = morvik::LogError::fromCurrentException();
        morvik::UnifiedLog::error(kRunnerTag, QStringLiteral("application entry failed: ") + error.message, error);
    }
    co_return false;
}
} // namespace

int runApplication(const QStringList &arguments, const RunnerOptions &options)
{
    SingleInstance instance(options.instanceSocket.isEmpty() ? SingleInstance::defaultSocketPath()
                                                             : options.instanceSocket);
    const QString dataFolder =
        options.dataFolder.isEmpty() ? morvik::DataFolders::standard().appSupport() : options.dataFolder;
    instance.guardDataFolder(dataFolder);
    switch (instance.claim(arguments)) {
    case SingleInstance::Role::Primary:
        break;
    case SingleInstance::Role::Secondary:
        return 0;
    case SingleInstance::Role::Refused:
        tellUser(QStringLiteral("启动参数过长，未能交给正在运行的 Wrenly"));
        return kExitHandOffRefused;
    case SingleInstance::Role::Unavailable:
        tellUser(QStringLiteral("Wrenly 已在运行但没有响应，请稍后再试"));
        return kExitInstanceUnavailable;
    case SingleInstance::Role::DataFolderUnusable:
        tellUser(QStringLiteral("无法使用数据文件夹 %1，请检查它的权限").arg(dataFolder));
        return kExitStartFailed;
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
                        QStringLiteral(WRENLY_VERSION), QString::number(WRENLY_BUILD_NUMBER)};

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
        return kExitStartFailed;
    }
    // The entry may finish before the event loop runs (a root that fails at
    // once) or later (after its start-up hooks): both end the process with 1.
    std::optional<bool> started;
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &window.view(), [&] {
        // A shown window closes as the user would close it; before that there
        // is nothing to close, and the start-up ends here.
        if (window.view().isVisible()) {
            window.view().close();
        } else {
            QCoreApplication::exit(started.value_or(false) ? 0 : kExitStartFailed);
        }
    });
    QCoro::connect(guardedEntry(options.appEntry, window, arguments), &window.view(), [&started](bool ok) {
        started = ok;
        if (!ok) {
            QCoreApplication::exit(kExitStartFailed);
        }
    });
    if (started == false) {
        return kExitStartFailed;
    }
    const int code = QGuiApplication::exec();
    morvik::UnifiedLog::flushBlocking(2000);
    return code;
}

} // namespace wren::runner
