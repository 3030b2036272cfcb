#pragma once

#include "config/account_config.h"
#include "lifecycle/cloud_config_sync.h"
#include "lifecycle/lifecycle_dispatcher.h"
#include "lifecycle/morvik_lifecycle.h"
#include "platform/platform_services.h"
#include "providers/provider_container.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QQmlEngine;
class QQuickWindow;

namespace morvik {

class Clock;
class CredentialStore;
class Preferences;

// What the process owner lends the kit for the launch.
struct MorvikAppHost
{
    // Registers the kit's singletons; may be null in a headless run.
    QQmlEngine *engine = nullptr;
    // Creates and shows the app's root; false when it could not be created.
    std::function<bool()> showRoot;
    // Its first frame starts the after-launch work; without a window that work
    // runs on the next turn of the event loop.
    QQuickWindow *window = nullptr;
    PlatformServices platform;
    Preferences *preferences = nullptr;
    CredentialStore *credentials = nullptr;
    Clock *clock = nullptr;
    // Replacements of the kit's credential owner and dispatcher (tests).
    std::function<std::unique_ptr<CloudConfigSync>(const MorvikAccountConfig &, MorvikLifecycle &, ProviderContainer &)>
        makeCloudConfigSync;
    std::function<std::unique_ptr<LifecycleDispatcher>(ProviderContainer &, MorvikLifecycle &, CloudConfigSync &)>
        makeDispatcher;
};

// Starts the kit and the app: error handlers, the log, the provider container,
// the credential owner and dispatcher, the awaited onAppStart hook, the root,
// then after the first frame onHomeReady and the credential restore. A hook
// that throws is logged and never stops the launch. Resolves false when the
// root could not be created.
QCoro::Task<bool> runMorvikApp(MorvikAppHost host, MorvikAccountConfig config, MorvikLifecycle &hooks);

// The kit's static facade, usable once runMorvikApp has run.
class MorvikAccount
{
public:
    MorvikAccount() = delete;

    static void init(const MorvikAccountConfig &config);
    static bool isLaunched();
    // Throws std::logic_error before the launch.
    static const MorvikAccountConfig &config();
    static ProviderContainer *container();
    static CloudConfigSync *cloudConfigSync();

    // None before the launch.
    static QCoro::Task<std::optional<CloudCredential>> currentCredential();
    // Nothing before the launch.
    static QCoro::Task<> clearCloudCredential();
    // Saves with the signed-in session and the password of this process's
    // log-in; false (logged) before the launch.
    static QCoro::Task<bool> saveCloudCredential(CloudCredential credential);

    // Forgets the launch; for tests that start the kit more than once.
    static void reset();
};

} // namespace morvik
