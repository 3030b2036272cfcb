/*
 * Loads the remote app configuration for the current session and publishes it as a state, a config
 * and an error message. Construction and each session change start a detached load, while
 * refresh() awaits one. A load publishes the cached copy first, then awaits the device id and a
 * fetched copy. Loads can overlap, so a generation number raised by restart() tells a resumed load
 * whether it is still wanted.
 */
#include "app_config_notifier.h"

#include "log/unified_log.h"
#include "services/config_service.h"
#include "services/session_storage.h"
#include "session_notifier.h"
#include "utils/detached_task.h"

#include <QPointer>

namespace morvik {

namespace {

const QString kAppConfigProviderTag = QStringLiteral("AppConfigProvider");

} // namespace

AppConfigNotifier::AppConfigNotifier(ConfigService &service, SessionNotifier &session, SessionStorage &storage,
                                     QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_session(session)
    , m_storage(storage)
{
    connect(&m_session, &SessionNotifier::stateChanged, this, &AppConfigNotifier::restart);
    // QCoro tasks start running at once, so a cached config is published inside this constructor,
    // before the owner can connect to the signal.
    runDetached(load(), kAppConfigProviderTag);
}

void AppConfigNotifier::restart()
{
    // A load begun at generation 0 that is waiting when this makes it 1 resumes, finds 0 != 1 and
    // publishes nothing.
    ++m_generation;
    m_state = State::Loading;
    m_config.reset();
    m_errorMessage.clear();
    Q_EMIT stateChanged();
    runDetached(load(), kAppConfigProviderTag);
}

QCoro::Task<> AppConfigNotifier::refresh()
{
    if (!m_config) {
        m_state = State::Loading;
        Q_EMIT stateChanged();
    }
    co_await load();
}

QCoro::Task<> AppConfigNotifier::load()
{
    QPointer<AppConfigNotifier> self(this);
    const quint64 generation = m_generation;
    // The pointer is tested first, because m_generation must not be read once the notifier is
    // gone.
    const auto current = [&] { return self && m_generation == generation; };
    const std::optional<AccountSession> session = m_session.session();
    const std::optional<QString> email = session ? std::optional<QString>(session->email) : std::nullopt;
    UnifiedLog::info(kAppConfigProviderTag, QStringLiteral("load start email=") + ConfigService::maskEmail(email)
                               + QStringLiteral(", deviceId=")
                               + (session && !session->deviceId.isEmpty() ? QStringLiteral("present")
                                                                          : QStringLiteral("null")));
    bool shown = false;
    try {
        if (auto cached = m_service.getCachedConfig()) {
            m_state = State::Data;
            m_config = std::move(cached);
            shown = true;
            Q_EMIT stateChanged();
        }
        const QString deviceId = co_await m_storage.getDeviceId();
        if (!current()) {
            co_return;
        }
        AppServerConfig fresh = co_await m_service.getConfig(email, deviceId, true);
        if (!current()) {
            co_return;
        }
        m_state = State::Data;
        m_config = std::move(fresh);
        m_errorMessage.clear();
        Q_EMIT stateChanged();
        UnifiedLog::info(kAppConfigProviderTag, QStringLiteral("load success (changed)"));
    } catch (const std::exception &error) {
        UnifiedLog::info(kAppConfigProviderTag, QStringLiteral("load error ") + QString::fromUtf8(error.what()));
        // After a cached copy was shown, a failed fetch is only logged and the state stays Data.
        if (!shown && current()) {
            m_state = State::Error;
            m_errorMessage = QString::fromUtf8(error.what());
            Q_EMIT stateChanged();
        }
    }
}

} // namespace morvik
