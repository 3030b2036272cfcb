/*
 * Builds the address of the authorisation page and trades the ticket that comes back for a
 * credential. Both ways into the trade, the flow handed out by oauthFlow and a direct
 * exchangeTicket, end in the static exchange, which works from its own copy of the settings and
 * needs no adapter. The reply readers judge the answer, and the token manager makes the credential
 * from its body.
 */
#include "baidu_pan_provider_adapter.h"

#include "baidu_oauth_token_manager.h"
#include "baidu_replies.h"

#include "network/http_host.h"
#include "platform/clock.h"

#include <QUrlQuery>

#include <stdexcept>

namespace morvik {

BaiduPanProviderAdapter::BaiduPanProviderAdapter(Settings settings, Clock *clock)
    : m_settings(std::move(settings))
    , m_clock(clock ? *clock : Clock::system())
{
}

QString BaiduPanProviderAdapter::apiBase() const
{
    QString base = m_settings.apiBaseUrl.toString();
    // A base ending in "/api//" is cut to "/api", so appended paths, which begin with a slash, do
    // not produce a double one.
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    return base;
}

QString BaiduPanProviderAdapter::authorizeUrl() const
{
    QString base = m_settings.authorizeBase.toString();
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    // The callback is an address inside a query value, so it is encoded whole: ":" becomes "%3A"
    // and "/" becomes "%2F".
    const QString redirect = QString::fromLatin1(QUrl::toPercentEncoding(apiBase() + QStringLiteral("/oauth/baidu/callback")));
    return base + QStringLiteral("/oauth/2.0/authorize?response_type=code&client_id=") + m_settings.clientId
        + QStringLiteral("&redirect_uri=") + redirect + QStringLiteral("&scope=basic,netdisk&display=page&state=app:")
        + m_settings.appCode;
}

std::optional<CloudOAuthFlow> BaiduPanProviderAdapter::oauthFlow() const
{
    // The flow may outlive the adapter (the registry can be reset): it keeps copies.
    return CloudOAuthFlow{authorizeUrl(), QStringLiteral("用百度账号授权"),
                          [settings = m_settings, clock = &m_clock](QString ticket) {
                              // exchange takes the settings by value, so a running task owns them
                              // even when the flow is gone. The clock is only pointed to and must
                              // outlive both.
                              return exchange(settings, *clock, std::move(ticket));
                          }};
}

QCoro::Task<CloudCredential> BaiduPanProviderAdapter::exchangeTicket(QString ticket) const
{
    return exchange(m_settings, m_clock, std::move(ticket));
}

QCoro::Task<CloudCredential> BaiduPanProviderAdapter::exchange(Settings settings, Clock &clock, QString ticket)
{
    HttpClientOptions options;
    options.connectTimeout = HttpHost::kDefaultTimeout;
    options.receiveTimeout = HttpHost::kDefaultTimeout;
    options.maxReplyBytes = HttpHost::kApiReplyCap;
    const std::unique_ptr<HttpClient> client = HttpHost::dioFor(std::move(options));
    QString base = settings.apiBaseUrl.toString();
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    QUrl url(base + QStringLiteral("/oauth/baidu/token"));
    QUrlQuery query;
    // Encoded by hand because QUrlQuery leaves a "+" as it is, which many servers read as a space:
    // "a+b" is sent as "a%2Bb".
    query.addQueryItem(QStringLiteral("ticket"), QString::fromLatin1(QUrl::toPercentEncoding(ticket)));
    query.addQueryItem(QStringLiteral("app"), QString::fromLatin1(QUrl::toPercentEncoding(settings.appCode)));
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    const HttpResponse response = co_await client->get(url.toString(QUrl::FullyEncoded));
    const OrderedJson answer = baidu::asJson(response.body);
    // A body that is not a JSON object reads as empty, so it fails here too, with the fallback
    // text.
    if (!baidu::tokenAnswer(answer)) {
        const QString error = baidu::tokenError(answer);
        throw std::runtime_error((error.isEmpty() ? QStringLiteral("授权凭证无效") : error).toStdString());
    }
    co_return BaiduOAuthTokenManager::credentialFromTokens(response.body, clock.nowMs(), settings.sandboxRoot,
                                                           settings.appCode);
}

} // namespace morvik
