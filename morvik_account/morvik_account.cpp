/*
 * Boots the kit inside a host application and keeps the objects of that launch in one static
 * record, which the facade methods read. The launch coroutine builds the container, then the
 * credential owner on top of it, then the dispatcher on top of both; teardown goes the other way.
 * Work that can wait is held back until the window swaps its first frame, or until the next event
 * loop turn when there is no window. The facade's credential calls look the objects up at each
 * call, so before a launch they give an empty result instead of failing.
 */
#include "morvik_account.h"

#include "log/unified_log.h"
#include "platform/clock.h"
#include "providers/app_config_notifier.h"
#include "providers/session_notifier.h"
#include "utils/detached_task.h"

#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>

#include <exception>
#include <mutex>
#include <stdexcept>

namespace morvik {

namespace {

const QString kMorvikAccountTag = QStringLiteral("MorvikAccount");

// Member order matters: destruction runs from the last member to the first, so the dispatcher and
// the credential owner go before the container they were given references to.
struct Launch
{
    std::optional<MorvikAccountConfig> config;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<CloudConfigSync> cloudConfigSync;
    std::unique_ptr<LifecycleDispatcher> dispatcher;
};

// Built on the first call, so it does not depend on the initialisation order of statics in other
// source files.
Launch &launch()
{
    static Launch state;
    return state;
}

std::terminate_handler g_previousTerminate = nullptr;

// An exception nobody caught ends the process; it is logged on the way out.
[[noreturn]] void logAndTerminate()
{
    const LogError error = LogError::fromCurrentException();
    UnifiedLog::error(kMorvikAccountTag, QStringLiteral("platform error: ") + error.type + QStringLiteral(": ") + error.message, error);
    // Flushed before the earlier handler is called, because that handler normally does not return
    // and nothing after it would run.
    UnifiedLog::flushBlocking(2000);
    if (g_previousTerminate) {
        g_previousTerminate();
    }
    // Reached when there was no earlier handler or it returned; a [[noreturn]] function must not
    // fall off its end.
    std::abort();
}

void installErrorHandlers(QQmlEngine *engine)
{
    // A second installation would store logAndTerminate as its own predecessor, and termination
    // would then recurse without end.
    static std::once_flag terminateOnce;
    std::call_once(terminateOnce, [] { g_previousTerminate = std::set_terminate(logAndTerminate); });
    if (engine) {
        // The engine still prints its warnings the usual way; the log gets them too.
        QObject::connect(engine, &QQmlEngine::warnings, engine, [](const QList<QQmlError> &warnings) {
            for (const QQmlError &warning : warnings) {
                UnifiedLog::error(kMorvikAccountTag, QStringLiteral("framework error: QQmlError ") + warning.toString(),
                                  LogError{QStringLiteral("QQmlError"), warning.toString()});
            }
        });
    }
}

// Without C++ ownership the QML engine would take over an object returned by a singleton callback
// and delete it, although the container owns it. Null passes through.
template<typename T>
QObject *published(T *object)
{
    if (object) {
        QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    }
    return object;
}

void registerSingletons()
{
    // The type registration is process-wide and happens once, but the callbacks look up the
    // container when an engine asks for the singleton, so they find the container of the current
    // launch.
    static std::once_flag once;
    std::call_once(once, [] {
        const char *uri = "Morvik.Account";
        qmlRegisterSingletonType<SessionNotifier>(uri, 1, 0, "MorvikSession", [](QQmlEngine *, QJSEngine *) {
            return published(MorvikAccount::container() ? &MorvikAccount::container()->session() : nullptr);
        });
        qmlRegisterSingletonType<AppConfigNotifier>(uri, 1, 0, "MorvikAppConfig", [](QQmlEngine *, QJSEngine *) {
            return published(MorvikAccount::container() ? &MorvikAccount::container()->appConfig() : nullptr);
        });
    });
}

// Turns a failing task into a log entry, so the caller's sequence goes on with its next step.
QCoro::Task<> guarded(QCoro::Task<> task, QString failureMessage)
{
    try {
        co_await std::move(task);
    } catch (...) {
        UnifiedLog::error(kMorvikAccountTag, failureMessage, LogError::fromCurrentException());
    }
}

// Runs detached after runMorvikApp has resolved, so the hooks object must outlive the launch call.
QCoro::Task<> afterFirstFrame(MorvikLifecycle *hooks)
{
    co_await guarded(hooks->onHomeReady(), QStringLiteral("onHomeReady hook error"));
    // Looked up only after the hook has finished, since a reset() in the meantime leaves nothing
    // to restore.
    if (CloudConfigSync *sync = MorvikAccount::cloudConfigSync()) {
        co_await guarded(sync->restoreCachedCredential(), QStringLiteral("restore credential error"));
    }
}

} // namespace

// The host and config are taken by value so that they survive the suspensions. Preferences and
// credentials must not be null, as they are dereferenced unchecked; a null clock selects the
// system one.
QCoro::Task<bool> runMorvikApp(MorvikAppHost host, MorvikAccountConfig config, MorvikLifecycle &hooks)
{
    installErrorHandlers(host.engine);
    co_await UnifiedLog::init(config.appVersion, config.appName);
    MorvikAccount::init(config);

    Launch &state = launch();
    state.container = std::make_unique<ProviderContainer>(
        config, KitPlatform{*host.preferences, *host.credentials, host.clock ? *host.clock : Clock::system(),
                            host.platform.package});
    state.cloudConfigSync = host.makeCloudConfigSync
                                ? host.makeCloudConfigSync(state.container->accountConfig(), hooks, *state.container)
                                : std::make_unique<CloudConfigSync>(state.container->accountConfig(), hooks,
                                                                    *state.container);
    state.dispatcher = host.makeDispatcher ? host.makeDispatcher(*state.container, hooks, *state.cloudConfigSync)
                                           : std::make_unique<LifecycleDispatcher>(*state.container, hooks,
                                                                                   *state.cloudConfigSync);
    state.dispatcher->attach();
    UnifiedLog::info(kMorvikAccountTag, QStringLiteral("bootstrap: appId=") + config.appId + QStringLiteral(", account=on"));

    // Awaited before the root is shown: a slow hook delays the first screen.
    co_await guarded(hooks.onAppStart(), QStringLiteral("onAppStart hook error"));

    // Must come before showRoot, whose QML may already import these singletons.
    if (host.engine) {
        registerSingletons();
    }
    const bool shown = host.showRoot ? host.showRoot() : true;
    // The after-frame work is not scheduled in this case, but the launch record stays filled and
    // isLaunched() keeps returning true until reset().
    if (!shown) {
        UnifiedLog::error(kMorvikAccountTag, QStringLiteral("application root could not be created"));
        co_return false;
    }

    MorvikLifecycle *hooksPointer = &hooks;
    const auto startAfterFrame = [hooksPointer] { runDetached(afterFirstFrame(hooksPointer), kMorvikAccountTag); };
    if (host.window) {
        // The slot needs its own connection to disconnect it, and that exists only once connect()
        // has returned, hence the shared holder filled afterwards. frameSwapped fires for every
        // frame, so without the disconnect the home hook would run again and again.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(host.window, &QQuickWindow::frameSwapped, host.window,
                                       [connection, startAfterFrame] {
                                           QObject::disconnect(*connection);
                                           startAfterFrame();
                                       });
    } else {
        QTimer::singleShot(0, startAfterFrame);
    }
    co_return true;
}

void MorvikAccount::init(const MorvikAccountConfig &config)
{
    launch().config = config;
}

bool MorvikAccount::isLaunched()
{
    // The config alone marks a launch, so a bare init() makes this true while container() is still
    // null.
    return launch().config.has_value();
}

const MorvikAccountConfig &MorvikAccount::config()
{
    if (!launch().config) {
        throw std::logic_error("MorvikAccount 未初始化，请使用 runMorvikApp() 启动");
    }
    return *launch().config;
}

ProviderContainer *MorvikAccount::container()
{
    return launch().container.get();
}

CloudConfigSync *MorvikAccount::cloudConfigSync()
{
    return launch().cloudConfigSync.get();
}

QCoro::Task<std::optional<CloudCredential>> MorvikAccount::currentCredential()
{
    if (CloudConfigSync *sync = cloudConfigSync()) {
        co_return co_await sync->currentCredential();
    }
    co_return std::nullopt;
}

QCoro::Task<> MorvikAccount::clearCloudCredential()
{
    if (CloudConfigSync *sync = cloudConfigSync()) {
        co_await sync->clearLocalCredential();
    }
}

QCoro::Task<bool> MorvikAccount::saveCloudCredential(CloudCredential credential)
{
    CloudConfigSync *sync = cloudConfigSync();
    ProviderContainer *providers = container();
    if (!sync || !providers) {
        UnifiedLog::info(kMorvikAccountTag, QStringLiteral("saveCloudCredential skipped: SDK not launched"));
        co_return false;
    }
    const SessionNotifier &session = providers->session();
    co_return co_await sync->saveCloudCredential(std::move(credential), session.lastPassword(), session.session());
}

// Must not run while a credential call is in progress, since those work on raw pointers to the
// objects destroyed here.
void MorvikAccount::reset()
{
    Launch &state = launch();
    state.dispatcher.reset();
    state.cloudConfigSync.reset();
    state.container.reset();
    state.config.reset();
}

} // namespace morvik
