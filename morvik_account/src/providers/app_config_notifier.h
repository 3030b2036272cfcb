#pragma once

#include "models/app_server_config.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <optional>

namespace morvik {

class ConfigService;
class SessionNotifier;
class SessionStorage;

// Publishes the remote app configuration: the copy at hand first, then a fresh
// one. Every change of the session state starts over, as a new load.
class AppConfigNotifier : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool loading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(bool hasConfig READ hasConfig NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)

public:
    enum class State { Loading, Data, Error };

    AppConfigNotifier(ConfigService &service, SessionNotifier &session, SessionStorage &storage,
                      QObject *parent = nullptr);

    State state() const { return m_state; }
    const std::optional<AppServerConfig> &config() const { return m_config; }
    bool isLoading() const { return m_state == State::Loading; }
    bool hasConfig() const { return m_config.has_value(); }
    QString errorMessage() const { return m_errorMessage; }

    // Shows loading when nothing is on screen, then loads again.
    QCoro::Task<> refresh();

Q_SIGNALS:
    void stateChanged();

private:
    void restart();
    QCoro::Task<> load();

    ConfigService &m_service;
    SessionNotifier &m_session;
    SessionStorage &m_storage;
    State m_state = State::Loading;
    std::optional<AppServerConfig> m_config;
    QString m_errorMessage;
    // A load of an earlier session state publishes nothing.
    quint64 m_generation = 0;
};

} // namespace morvik
