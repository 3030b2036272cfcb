#pragma once

#include "cloud/cloud_credential.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace morvik {

class Clock;
class HttpClient;

// The Baidu authorisation cannot be used: the user must authorise again.
class BaiduTokenInvalidException : public std::runtime_error
{
public:
    explicit BaiduTokenInvalidException(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};

// Keeps the access token of a Baidu credential fresh: refreshed through the
// maker's server a day before it expires or when the netdisk rejects it, and
// every new or cleared credential reported to the owner.
//
// Baidu's refresh tokens are single-use: two refreshes with the same one leave
// the second refused and the authorisation lost. So every backend of one
// account in this process shares one manager (`shared`), and concurrent
// refreshes of a manager join the one in flight.
class BaiduOAuthTokenManager : public std::enable_shared_from_this<BaiduOAuthTokenManager>
{
public:
    // Receives the refreshed credential, or none when the authorisation is unusable.
    using CredentialChanged = std::function<QCoro::Task<>(std::optional<CloudCredential>)>;

    static constexpr qint64 kRefreshMarginMs = 86400LL * 1000;

    BaiduOAuthTokenManager(QUrl apiBaseUrl, CredentialChanged onChanged, Clock *clock = nullptr);
    ~BaiduOAuthTokenManager();

    // The manager of the account at this maker server, made on first use and
    // kept while a backend holds it.
    static std::shared_ptr<BaiduOAuthTokenManager> shared(const QUrl &apiBaseUrl, const QString &sandboxRoot,
                                                          CredentialChanged onChanged, Clock *clock = nullptr);

    // Adopts the credential unless the manager already holds a fresher one of
    // the same authorisation (a backend built before a refresh was saved).
    void setCredential(const CloudCredential &credential);
    const std::optional<CloudCredential> &credential() const { return m_credential; }

    // A usable access token, refreshed first when it expires within a day.
    // Throws BaiduTokenInvalidException.
    QCoro::Task<QString> accessToken();
    // New tokens through the maker's server; joins a refresh in flight.
    QCoro::Task<> refresh();
    // A refresh after the netdisk refused `rejected`; nothing when another
    // caller has already replaced that token.
    QCoro::Task<> refreshRejected(QString rejected);

    // A credential of type "baidu" from the maker server's token answer:
    // expiry now + "expires_in" (30 days when unreadable), with the sandbox
    // root and app code given.
    static CloudCredential credentialFromTokens(const QByteArray &answer, qint64 nowMs, const QString &sandboxRoot,
                                                const QString &appCode);
    bool isExpiring(const CloudCredential &credential) const;

private:
    class Flight;
    QCoro::Task<> runRefresh();
    QCoro::Task<QByteArray> callApi(QString path, QList<std::pair<QString, QString>> query);
    QCoro::Task<> swap(std::optional<CloudCredential> credential);

    QString m_apiBase;
    CredentialChanged m_onChanged;
    Clock &m_clock;
    std::unique_ptr<HttpClient> m_client;
    std::optional<CloudCredential> m_credential;
    std::shared_ptr<Flight> m_flight;
};

} // namespace morvik
