/*
 * Gets the app configuration from memory, from disk or from the server, in that order unless a
 * refresh is forced. A server request runs as a detached task around a shared Fetch, which carries
 * the result or the exception to all callers waiting for the same key. The answer is kept twice:
 * without the session in m_memory and on disk, and with it in m_lastFetch, which only a forced
 * request of the same key can read. Tasks may outlive the service, so code that resumes after a
 * suspension checks m_lifetime before it touches members.
 */
#include "config_service.h"

#include "log/unified_log.h"
#include "network/form_body.h"
#include "network/http_client.h"
#include "network/json_readers.h"
#include "platform/clock.h"
#include "platform/platform_identity.h"
#include "platform/preferences.h"
#include "stats_policy.h"
#include "utils/detached_task.h"

#include <QCoro/QCoroSignal>
#include <QElapsedTimer>
#include <QPointer>

namespace morvik {

namespace {

const QString kConfigServiceTag = QStringLiteral("ConfigService");

// The log tells only whether there is an update link, not the link itself.
QString versionSummary(const AppServerConfig &config)
{
    if (!config.version) {
        return QStringLiteral("version=none");
    }
    return QStringLiteral("version=") + config.version->name + QLatin1Char('/')
           + QString::number(config.version->code) + QStringLiteral(", updateUrl=")
           + (config.version->downloadUrl().isEmpty() ? QStringLiteral("empty") : QStringLiteral("present"));
}

QString campaignSummary(const AppServerConfig &config)
{
    if (config.activities.empty()) {
        return QStringLiteral("campaigns=0");
    }
    QStringList entries;
    for (const CampaignConfig &campaign : config.activities) {
        entries.append(campaign.id + QLatin1Char(':') + campaign.type);
    }
    return QStringLiteral("campaigns=") + QString::number(config.activities.size()) + QLatin1Char('[')
           + entries.join(QLatin1Char(',')) + QLatin1Char(']');
}

// The answer a request of the same key can join: the user's session comes with
// it, so requests for another e-mail never share it.
QString requestKey(const std::optional<QString> &email, const std::optional<QString> &deviceId)
{
    // The line break keeps the two parts apart: device "d1" with e-mail "x" gives "d1\nx", and a
    // request without a device uses "(anon)" in its place.
    return deviceId.value_or(QStringLiteral("(anon)")) + QLatin1Char('\n') + email.value_or(QString());
}

} // namespace

// One request in flight; every caller of the same key waits for `finished`.
class ConfigService::Fetch : public QObject
{
    Q_OBJECT
public:
    explicit Fetch(QString requestKey)
        : key(std::move(requestKey))
    {
    }

    QString key;
    // A signal sent before anyone waits is lost, so late callers look at this flag first and wait
    // only while it is false.
    bool done = false;
    // Once done is true, either this or error is set, never both.
    std::optional<AppServerConfig> result;
    std::exception_ptr error;

Q_SIGNALS:
    void finished();
};

ConfigService::ConfigService(const MorvikAccountConfig &config, HttpClient &client, Preferences &preferences,
                             Clock &clock, StatsPolicy &statsPolicy)
    : m_config(config)
    , m_client(client)
    , m_preferences(preferences)
    , m_clock(clock)
    , m_statsPolicy(statsPolicy)
{
}

ConfigService::~ConfigService() = default;

void ConfigService::log(const QString &message) const
{
    UnifiedLog::info(kConfigServiceTag, message);
}

// The app id is part of the key, so two apps sharing one preferences store keep separate copies.
QString ConfigService::diskKey() const
{
    return QStringLiteral("morvik_account_app_config_") + m_config.appId;
}

QString ConfigService::maskEmail(const std::optional<QString> &email)
{
    if (!email || email->isEmpty()) {
        return QStringLiteral("null");
    }
    const qsizetype at = email->indexOf(QLatin1Char('@'));
    // A missing "@" gives -1, so this one test covers it along with positions 0 and 1. In
    // "ab@host" the position is 2 and the result is "a***@host".
    if (at < 2) {
        return QStringLiteral("***");
    }
    return email->left(1) + QStringLiteral("***") + email->mid(at);
}

QCoro::Task<AppServerConfig> ConfigService::refresh(std::optional<QString> email, std::optional<QString> deviceId)
{
    return getConfig(std::move(email), std::move(deviceId), true);
}

QCoro::Task<AppServerConfig> ConfigService::getConfig(std::optional<QString> email, std::optional<QString> deviceId,
                                                      bool forceRefresh)
{
    // Without force, a cached copy answers whatever the e-mail or device, which is possible
    // because it holds no session.
    if (!forceRefresh) {
        if (auto cached = getCachedConfig()) {
            co_return std::move(*cached);
        }
    }
    const QString key = requestKey(email, deviceId);
    // Only the latest request can be joined. A request with another key takes over m_inFlight, and
    // the earlier one runs on, kept alive by its task and its waiters.
    std::shared_ptr<Fetch> fetch = m_inFlight && m_inFlight->key == key ? m_inFlight : nullptr;
    if (fetch) {
        log(QStringLiteral("config request deduped (joined in-flight request)"));
    } else {
        // The stored answer includes a session, so the key must match. An answer 19,999 ms old is
        // reused; at 20,000 ms a new request goes out.
        if (forceRefresh && m_memory && m_lastFetch && m_lastFetch->key == key
            && m_clock.nowMs() - m_lastFetch->atMs < kFetchWindowMs) {
            log(QStringLiteral("config request deduped (within fetch window)"));
            co_return m_lastFetch->config;
        }
        fetch = std::make_shared<Fetch>(key);
        // Set before the task starts, so a caller arriving during the request finds it. The lambda
        // holds its own reference to the Fetch, which stays valid when m_inFlight is replaced or
        // the service is gone.
        m_inFlight = fetch;
        spawnDetached(kConfigServiceTag, [this, fetch, email, deviceId, key]() -> QCoro::Task<> {
            try {
                fetch->result = co_await this->fetch(email, deviceId, key);
            } catch (...) {
                // Kept instead of thrown, since the task is detached and each waiter has to
                // rethrow the failure to its own caller.
                fetch->error = std::current_exception();
            }
            // Must come before the signal, so that whoever resumes or looks in from here on sees a
            // finished request.
            fetch->done = true;
            Q_EMIT fetch->finished();
        });
    }
    // Taken before the wait, because afterwards the service may be gone and m_lifetime with it.
    const std::weak_ptr<int> alive = m_lifetime;
    if (!fetch->done) {
        co_await qCoro(fetch.get(), &Fetch::finished);
    }
    // The first waiter to resume clears the slot; the others find it empty. If a request with
    // another key has moved in meanwhile, it must stay.
    if (!alive.expired() && m_inFlight == fetch) {
        m_inFlight.reset();
    }
    if (fetch->error) {
        std::rethrow_exception(fetch->error);
    }
    // Returned as a copy, since other waiters read the same result.
    co_return *fetch->result;
}

QCoro::Task<AppServerConfig> ConfigService::fetch(std::optional<QString> email, std::optional<QString> deviceId,
                                                  QString key)
{
    const std::weak_ptr<int> alive = m_lifetime;
    // Called after each suspension here, before the next use of a member. It throws, so a task
    // whose service has gone ends through the Fetch as an error.
    const auto ensureAlive = [&alive] {
        if (alive.expired()) {
            throw ConfigLoadError("the configuration service was closed");
        }
    };
    const bool reportDevice = co_await m_statsPolicy.shouldReportDevice();
    ensureAlive();
    // The id goes out only if the caller gave one and the policy allows it; in either other case
    // the form has no deviceId field.
    const bool sendDevice = deviceId.has_value() && reportDevice;
    log(QStringLiteral("request app config appId=") + m_config.appId + QStringLiteral(", versionCode=")
        + QString::number(m_config.requestVersion) + QStringLiteral(", email=") + maskEmail(email)
        + QStringLiteral(", deviceId=") + (sendDevice ? QStringLiteral("present") : QStringLiteral("omitted(debug)")));

    FormBody form;
    form.add(QStringLiteral("appId"), m_config.appId);
    if (email) {
        form.add(QStringLiteral("email"), *email);
    }
    if (sendDevice) {
        form.add(QStringLiteral("deviceId"), *deviceId);
    }
    form.add(QStringLiteral("requestVersion"), QString::number(m_config.requestVersion))
        .add(QStringLiteral("from"), platformName())
        .add(QStringLiteral("deviceType"), platformName());
    QElapsedTimer elapsed;
    elapsed.start();
    const HttpResponse response = co_await m_client.postForm(QStringLiteral("app/config"), form);
    ensureAlive();
    log(QStringLiteral("config response httpCode=") + QString::number(response.status) + QStringLiteral(", elapsed=")
        + QString::number(elapsed.elapsed()) + QStringLiteral("ms"));

    const auto body = parseJson(response.body);
    const qint64 code = body && body->is_object() ? jsonInt(jsonMember(*body, "code"), -1) : -1;
    const OrderedJson data = body ? jsonMember(*body, "data") : OrderedJson();
    // Success is judged by data alone: a non-empty object is accepted with any code, and the code
    // is passed on in the configuration. The throw comes before the caches are touched, so the
    // last good copy survives a failed request.
    if (!data.is_object() || data.empty()) {
        const OrderedJson msg = body ? jsonMember(*body, "msg") : OrderedJson();
        log(QStringLiteral("config load failed appId=") + m_config.appId + QStringLiteral(", code=")
            + QString::number(code) + QStringLiteral(", msg=") + (msg.is_null() ? QStringLiteral("null") : jsonString(msg)));
        throw ConfigLoadError("Failed to load app config: code=" + std::to_string(code));
    }
    const QString msg = jsonString(jsonMember(*body, "msg"));
    AppServerConfig config = AppServerConfig::fromJson(data, code, msg);

    // The session is removed from both forms that are kept: from the JSON for the disk and from
    // the parsed copy for memory.
    OrderedJson stored = data;
    stored.erase("session");
    AppServerConfig withoutSession = config;
    withoutSession.session.reset();
    // Both memory copies are set before the disk write suspends, so callers arriving during the
    // write already get the new answer. The fetch window counts from here, when the answer came
    // in, not from the sending.
    m_memory = withoutSession;
    m_lastFetch = LastFetch{key, m_clock.nowMs(), config};
    // A failed write costs only the disk copy: it is logged, and the caller still gets the
    // configuration.
    const bool saved = co_await m_preferences.setString(diskKey(), QString::fromUtf8(dumpJson(stored)));
    ensureAlive();
    if (saved) {
        log(QStringLiteral("save disk cached config appId=") + m_config.appId);
    } else {
        log(QStringLiteral("save cached config failed appId=") + m_config.appId
            + QStringLiteral(": the preferences file could not be written"));
    }
    log(QStringLiteral("config loaded appId=") + m_config.appId + QStringLiteral(", code=") + QString::number(code)
        + QStringLiteral(", msg=") + msg + QStringLiteral(", hasSession=")
        + (config.session ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(", ")
        + versionSummary(config) + QStringLiteral(", ") + campaignSummary(config));
    co_return config;
}

std::optional<AppServerConfig> ConfigService::getCachedConfig()
{
    if (m_memory) {
        log(QStringLiteral("use memory cached config appId=") + m_config.appId);
        return m_memory;
    }
    const auto stored = m_preferences.getString(diskKey());
    if (!stored || stored->isEmpty()) {
        return std::nullopt;
    }
    try {
        const auto data = parseJson(stored->toUtf8());
        if (!data || !data->is_object() || data->empty()) {
            throw JsonFormatError("the stored copy is not a non-empty JSON object");
        }
        // The disk copy is the data object alone, so the code and message are supplied here: 600
        // and an empty text.
        AppServerConfig config = AppServerConfig::fromJson(*data, 600, QString());
        config.session.reset();
        m_memory = config;
        log(QStringLiteral("use disk cached config appId=") + m_config.appId);
        return config;
    } catch (const std::exception &error) {
        // An unreadable copy counts as no cache. It is left in place until a later successful
        // fetch writes over it.
        log(QStringLiteral("read cached config failed appId=") + m_config.appId + QStringLiteral(": ")
            + QString::fromUtf8(error.what()));
    }
    return std::nullopt;
}

} // namespace morvik

#include "config_service.moc"
