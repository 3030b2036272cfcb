/*
 * Hands out Baidu access tokens and renews them through a server endpoint. A request for a token
 * checks the expiry, starts or joins a refresh if needed, and then reads the token from the stored
 * credential again, because the refresh has replaced it by then. Every replacement goes through
 * one step that stores the credential first and tells the owner second. A renewal refused with
 * HTTP 401 clears the credential, while other failures of the request leave it in place for a
 * later attempt.
 */
#include "baidu_oauth_token_manager.h"

#include "baidu_replies.h"

#include "log/unified_log.h"
#include "network/http_host.h"
#include "network/json_readers.h"
#include "platform/clock.h"

#include <QCoro/QCoroSignal>
#include <QHash>
#include <QObject>
#include <QUrlQuery>

#include <algorithm>

namespace morvik {

namespace {

const QString kBaiduOAuthTag = QStringLiteral("BaiduOAuth");

// Strips all trailing slashes, so "base//" and "base" give the same request address and the same
// pool key.
QString withoutTrailingSlash(QString text)
{
    while (text.endsWith(QLatin1Char('/'))) {
        text.chop(1);
    }
    return text;
}

// The expiry is kept as decimal text in milliseconds. Text that does not parse gives nullopt,
// which isExpiring() treats as not expiring and setCredential() as replaceable.
std::optional<qint64> expiryOf(const CloudCredential &credential)
{
    bool ok = false;
    const qint64 value = credential.text("expiresAt").toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// Weak pointers keep the pool from prolonging a manager's life. A dead entry stays until its key
// is asked for again and overwritten.
QHash<QString, std::weak_ptr<BaiduOAuthTokenManager>> &pool()
{
    static QHash<QString, std::weak_ptr<BaiduOAuthTokenManager>> managers;
    return managers;
}

} // namespace

// The outcome of one refresh, shared by its starter and those who join it. The starter fills in
// error and done before it emits finished, so a woken joiner reads a final result.
class BaiduOAuthTokenManager::Flight : public QObject
{
    Q_OBJECT
public:
    bool done = false;
    std::exception_ptr error;

Q_SIGNALS:
    void finished();
};

// The clock is held by reference and must outlive the manager.
BaiduOAuthTokenManager::BaiduOAuthTokenManager(QUrl apiBaseUrl, CredentialChanged onChanged, Clock *clock)
    : m_apiBase(withoutTrailingSlash(apiBaseUrl.toString()))
    , m_onChanged(std::move(onChanged))
    , m_clock(clock ? *clock : Clock::system())
{
    HttpClientOptions options;
    options.connectTimeout = HttpHost::kDefaultTimeout;
    options.receiveTimeout = HttpHost::kDefaultTimeout;
    options.maxReplyBytes = HttpHost::kApiReplyCap;
    m_client = HttpHost::dioFor(std::move(options));
}

// Defined here because the header only forward-declares HttpClient, which unique_ptr must see
// complete to delete.
BaiduOAuthTokenManager::~BaiduOAuthTokenManager() = default;

std::shared_ptr<BaiduOAuthTokenManager> BaiduOAuthTokenManager::shared(const QUrl &apiBaseUrl,
                                                                       const QString &sandboxRoot,
                                                                       CredentialChanged onChanged, Clock *clock)
{
    const QString key = withoutTrailingSlash(apiBaseUrl.toString()) + QLatin1Char('|') + sandboxRoot;
    // A manager found here keeps the callback and clock it was made with; the ones passed in are
    // dropped.
    if (std::shared_ptr<BaiduOAuthTokenManager> existing = pool().value(key).lock()) {
        return existing;
    }
    auto manager = std::make_shared<BaiduOAuthTokenManager>(apiBaseUrl, std::move(onChanged), clock);
    pool().insert(key, manager);
    return manager;
}

void BaiduOAuthTokenManager::setCredential(const CloudCredential &credential)
{
    if (m_credential) {
        const std::optional<qint64> held = expiryOf(*m_credential);
        const std::optional<qint64> given = expiryOf(credential);
        // Only a strictly later expiry wins: holding 2000, a credential with 1000 is ignored,
        // while one with 2000 or an unreadable expiry is adopted.
        if (held && given && *held > *given) {
            return;
        }
    }
    m_credential = credential;
}

// With a margin of 86400000 ms and the time at 1000000000, an expiry of 1086399999 counts as
// expiring and 1086400000 does not.
bool BaiduOAuthTokenManager::isExpiring(const CloudCredential &credential) const
{
    const std::optional<qint64> expiresAt = expiryOf(credential);
    return expiresAt && *expiresAt - kRefreshMarginMs < m_clock.nowMs();
}

QCoro::Task<QString> BaiduOAuthTokenManager::accessToken()
{
    // Keeps the manager alive across the awaits, even if the last backend lets go of it meanwhile.
    const auto self = shared_from_this();
    if (!m_credential || m_credential->text("accessToken").isEmpty()) {
        throw BaiduTokenInvalidException(QStringLiteral("未授权或凭据为空"));
    }
    if (isExpiring(*m_credential)) {
        co_await refresh();
    }
    // Checked again because the credential is shared state that may have been cleared during the
    // await.
    if (!m_credential) {
        throw BaiduTokenInvalidException(QStringLiteral("未授权或凭据为空"));
    }
    co_return m_credential->text("accessToken");
}

QCoro::Task<> BaiduOAuthTokenManager::refresh()
{
    const auto self = shared_from_this();
    std::shared_ptr<Flight> flight = m_flight;
    if (!flight) {
        flight = std::make_shared<Flight>();
        // Published before the first await, so a caller arriving during the refresh joins it
        // instead of spending the same refresh token.
        m_flight = flight;
        try {
            co_await runRefresh();
        } catch (...) {
            flight->error = std::current_exception();
        }
        flight->done = true;
        // Cleared before the signal, so a later call starts a new refresh; the local pointer keeps
        // this flight alive for its joiners.
        m_flight.reset();
        Q_EMIT flight->finished();
    } else if (!flight->done) {
        co_await qCoro(flight.get(), &Flight::finished);
    }
    if (flight->error) {
        std::rethrow_exception(flight->error);
    }
}

QCoro::Task<> BaiduOAuthTokenManager::refreshRejected(QString rejected)
{
    const auto self = shared_from_this();
    if (m_flight) {
        co_await refresh();
        co_return;
    }
    // Two requests sent with token A may both be refused. The first brings in token B; the second
    // still reports A, sees B held, and returns so that its caller retries with B.
    if (m_credential && m_credential->text("accessToken") != rejected && !m_credential->text("accessToken").isEmpty()) {
        co_return;
    }
    co_await refresh();
}

QCoro::Task<> BaiduOAuthTokenManager::runRefresh()
{
    // A copy, since setCredential() may change the member while the request is under way.
    const std::optional<CloudCredential> current = m_credential;
    const QString refreshToken = current ? current->text("refreshToken") : QString();
    if (refreshToken.isEmpty()) {
        throw BaiduTokenInvalidException(QStringLiteral("无 refresh_token，需重新授权"));
    }
    QList<std::pair<QString, QString>> query{{QStringLiteral("refresh_token"), refreshToken}};
    const QString app = current->text("app");
    if (!app.isEmpty()) {
        query.append({QStringLiteral("app"), app});
    }
    bool unauthorised = false;
    try {
        const QByteArray answer = co_await callApi(QStringLiteral("/oauth/baidu/refresh"), query);
        CloudCredential refreshed = credentialFromTokens(answer, m_clock.nowMs(), current->text("sandboxRoot"), app);
        co_await swap(std::move(refreshed));
        OrderedJson output = OrderedJson::object();
        output["scope"] = toStd(jsonString(jsonMember(baidu::asJson(answer), "scope")));
        UnifiedLog::behavior(QStringLiteral("baidu_token_refreshed"), BehaviorDetails{std::nullopt, output});
    } catch (const HttpFailure &failure) {
        // Only a 401 means the refresh token is spent; a timeout or another status goes to the
        // caller with the credential untouched.
        if (!failure.response() || failure.response()->status != 401) {
            throw;
        }
        UnifiedLog::warn(kBaiduOAuthTag, QStringLiteral("refresh_token 失效，清凭据待重授权"));
        unauthorised = true;
    }
    // Outside the handler: a coroutine cannot await inside one.
    if (unauthorised) {
        co_await swap(std::nullopt);
        throw BaiduTokenInvalidException(QStringLiteral("授权已过期，请重新授权百度网盘"));
    }
}

QCoro::Task<QByteArray> BaiduOAuthTokenManager::callApi(QString path, QList<std::pair<QString, QString>> query)
{
    QUrl url(m_apiBase + path);
    QUrlQuery items;
    for (const auto &[name, value] : query) {
        // Encoded by hand because QUrlQuery leaves a plus sign as it is and servers commonly read
        // that as a space: "a+b" is sent as "a%2Bb".
        items.addQueryItem(name, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    }
    url.setQuery(items.query(QUrl::FullyEncoded), QUrl::StrictMode);
    const HttpResponse response = co_await m_client->get(url.toString(QUrl::FullyEncoded));
    const std::optional<OrderedJson> body = parseJson(response.body);
    // A reply with a good HTTP status still fails unless its body says success is true.
    if (!body || !body->is_object() || jsonMember(*body, "success") != true) {
        throw BaiduTokenInvalidException(QStringLiteral("morvik-api 返回失败: ")
                                         + (body ? baidu::tokenError(*body) : QString()));
    }
    co_return response.body;
}

QCoro::Task<> BaiduOAuthTokenManager::swap(std::optional<CloudCredential> credential)
{
    // Stored before the owner is told, so a failing callback does not lose the new tokens. The
    // refresh is still in flight during the callback, which therefore must not await refresh(): it
    // would wait for itself.
    m_credential = credential;
    if (m_onChanged) {
        co_await m_onChanged(std::move(credential));
    }
}

CloudCredential BaiduOAuthTokenManager::credentialFromTokens(const QByteArray &answer, qint64 nowMs,
                                                             const QString &sandboxRoot, const QString &appCode)
{
    const std::optional<baidu::TokenAnswer> tokens = baidu::tokenAnswer(baidu::asJson(answer));
    OrderedJson fields = OrderedJson::object();
    fields["accessToken"] = toStd(tokens ? tokens->accessToken : QString());
    fields["refreshToken"] = toStd(tokens ? tokens->refreshToken : QString());
    // Held to ten years: a server's nonsense lifetime must not overflow the expiry time.
    constexpr qint64 kLongestLifetime = qint64(10) * 365 * 24 * 3600;
    // A lifetime of 3600 sets the expiry 3600000 ms after nowMs. A negative one becomes 0, so the
    // credential is due for refresh at once.
    const qint64 expiresIn = std::clamp<qint64>(tokens ? tokens->expiresInSeconds : 2592000, 0, kLongestLifetime);
    fields["expiresAt"] = toStd(QString::number(nowMs + expiresIn * 1000));
    if (!sandboxRoot.isEmpty()) {
        fields["sandboxRoot"] = toStd(sandboxRoot);
    }
    if (!appCode.isEmpty()) {
        fields["app"] = toStd(appCode);
    }
    return CloudCredential(QStringLiteral("baidu"), fields);
}

} // namespace morvik

#include "baidu_oauth_token_manager.moc"
