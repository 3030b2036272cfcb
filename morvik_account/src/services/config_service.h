#pragma once

#include "config/account_config.h"
#include "models/app_server_config.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <memory>
#include <optional>
#include <stdexcept>

namespace morvik {

class Clock;
class HttpClient;
class Preferences;
class StatsPolicy;

// The maker's server answered without a usable configuration.
class ConfigLoadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Fetches the remote app configuration (POST "app/config"), keeps the last good
// copy in memory and on disk (never with the user's session), and shields the
// server from bursts: requests for the same device and e-mail join the one in
// flight, and a forced refresh within 20 s of the last fetch reuses its answer.
class ConfigService
{
public:
    static constexpr qint64 kFetchWindowMs = 20'000;

    ConfigService(const MorvikAccountConfig &config, HttpClient &client, Preferences &preferences, Clock &clock,
                  StatsPolicy &statsPolicy);
    ~ConfigService();

    // Throws ConfigLoadError, JsonFormatError or the client's HttpFailure.
    QCoro::Task<AppServerConfig> getConfig(std::optional<QString> email, std::optional<QString> deviceId,
                                           bool forceRefresh = false);
    QCoro::Task<AppServerConfig> refresh(std::optional<QString> email, std::optional<QString> deviceId);
    // The memory copy, else the disk copy; never throws.
    std::optional<AppServerConfig> getCachedConfig();

    QString diskKey() const;

    // "a***@host"; "***" when the "@" is missing or among the first two
    // characters; "null" for none or empty.
    static QString maskEmail(const std::optional<QString> &email);

private:
    class Fetch;
    QCoro::Task<AppServerConfig> fetch(std::optional<QString> email, std::optional<QString> deviceId, QString key);
    void log(const QString &message) const;

    const MorvikAccountConfig &m_config;
    HttpClient &m_client;
    Preferences &m_preferences;
    Clock &m_clock;
    StatsPolicy &m_statsPolicy;

    std::optional<AppServerConfig> m_memory;
    std::shared_ptr<Fetch> m_inFlight;
    struct LastFetch
    {
        QString key;
        qint64 atMs = 0;
        AppServerConfig config;
    };
    std::optional<LastFetch> m_lastFetch;
    // Tasks still running when the service goes away see this expire.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};

} // namespace morvik
