/*
 * Compares the user id of each session change with the one seen before and starts the log-in or
 * logout work on the edges between signed out and signed in. The work runs detached and touches
 * both the host's hooks and the cloud sync, which must therefore outlive it.
 */
#include "lifecycle_dispatcher.h"

#include "cloud_config_sync.h"
#include "morvik_lifecycle.h"

#include "log/unified_log.h"
#include "providers/provider_container.h"
#include "providers/session_notifier.h"
#include "utils/detached_task.h"

namespace morvik {

namespace {

const QString kLifecycleDispatcherTag = QStringLiteral("LifecycleDispatcher");

// The host hears of the log-in before the sync starts. Separate try blocks let the second step run
// when the first throws. Session and password are taken by value because the coroutine goes on
// after onSessionChanged has returned.
QCoro::Task<> invokeLogin(MorvikLifecycle *hooks, CloudConfigSync *sync, AccountSession session, QString password)
{
    try {
        co_await hooks->onLoginSuccess(session);
    } catch (...) {
        UnifiedLog::error(kLifecycleDispatcherTag, QStringLiteral("onLoginSuccess hook error"), LogError::fromCurrentException());
    }
    try {
        co_await sync->onLoginSuccess(session, password);
    } catch (...) {
        UnifiedLog::error(kLifecycleDispatcherTag, QStringLiteral("cloud sync on login error"), LogError::fromCurrentException());
    }
}

// Reverse order of the log-in: the sync clears first, so the host gets onCloudCredentialCleared,
// if it is due, before its own onLogout.
QCoro::Task<> invokeLogout(MorvikLifecycle *hooks, CloudConfigSync *sync)
{
    try {
        co_await sync->onLogout();
    } catch (...) {
        UnifiedLog::error(kLifecycleDispatcherTag, QStringLiteral("cloud sync on logout error"), LogError::fromCurrentException());
    }
    try {
        co_await hooks->onLogout();
    } catch (...) {
        UnifiedLog::error(kLifecycleDispatcherTag, QStringLiteral("onLogout hook error"), LogError::fromCurrentException());
    }
}

} // namespace

LifecycleDispatcher::LifecycleDispatcher(ProviderContainer &container, MorvikLifecycle &hooks,
                                         CloudConfigSync &cloudConfigSync)
    : m_container(container)
    , m_hooks(hooks)
    , m_cloudConfigSync(cloudConfigSync)
{
}

LifecycleDispatcher::~LifecycleDispatcher() = default;

void LifecycleDispatcher::attach()
{
    SessionNotifier &session = m_container.session();
    connect(&session, &SessionNotifier::stateChanged, this, &LifecycleDispatcher::onSessionChanged);
    // A session that was signed in before the connection sends no signal for it, so the current
    // state is handled by hand.
    onSessionChanged();
    UnifiedLog::info(kLifecycleDispatcherTag, QStringLiteral("dispatcher attached"));
}

void LifecycleDispatcher::onSessionChanged()
{
    const SessionNotifier &notifier = m_container.session();
    const std::optional<AccountSession> &session = notifier.session();
    const QString userId = session ? session->userid : QString();
    // Unset (nothing seen yet) and empty (signed out) both count as signed out. A change that
    // keeps the user id starts nothing.
    const bool wasSignedIn = m_lastUserId && !m_lastUserId->isEmpty();
    if (!userId.isEmpty() && !wasSignedIn) {
        const std::optional<QString> &password = notifier.lastPassword();
        if (!password || !session) {
            UnifiedLog::info(kLifecycleDispatcherTag, QStringLiteral("session restored (no password): cloud sync skipped"));
        } else {
            UnifiedLog::info(kLifecycleDispatcherTag, QStringLiteral("login success: userid=present, cloud sync starting"));
            runDetached(invokeLogin(&m_hooks, &m_cloudConfigSync, *session, *password), kLifecycleDispatcherTag);
        }
    } else if (userId.isEmpty() && wasSignedIn) {
        UnifiedLog::info(kLifecycleDispatcherTag, QStringLiteral("logout detected"));
        runDetached(invokeLogout(&m_hooks, &m_cloudConfigSync), kLifecycleDispatcherTag);
    }
    // Updated last, because the tests above need the previous id.
    m_lastUserId = userId;
}

} // namespace morvik
