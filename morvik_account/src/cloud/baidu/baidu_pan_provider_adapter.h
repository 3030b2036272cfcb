#pragma once

#include "cloud/cloud_provider_adapter.h"

#include <QUrl>

namespace morvik {

class Clock;

// Baidu Pan: no form, authorised in the browser. Baidu sends the browser to
// the maker's server, which hands the app a one-time ticket; the ticket is
// exchanged there for the tokens.
class BaiduPanProviderAdapter final : public CloudProviderAdapter
{
public:
    struct Settings
    {
        // The app's Baidu Open Platform API key.
        QString clientId;
        // The maker's API base, home of the "/oauth/baidu/..." endpoints.
        QUrl apiBaseUrl;
        QString appCode;
        QString sandboxRoot;
        QUrl authorizeBase = QUrl(QStringLiteral("https://openapi.baidu.com"));
    };

    explicit BaiduPanProviderAdapter(Settings settings, Clock *clock = nullptr);

    QString id() const override { return QStringLiteral("baidu"); }
    QString displayName() const override { return QStringLiteral("百度网盘"); }
    QList<CloudFieldDescriptor> fields() const override { return {}; }
    std::optional<CloudOAuthFlow> oauthFlow() const override;

    QString authorizeUrl() const;
    // Fails with the server's "error", or "授权凭证无效" without one.
    QCoro::Task<CloudCredential> exchangeTicket(QString ticket) const;
    const Settings &settings() const { return m_settings; }

private:
    static QCoro::Task<CloudCredential> exchange(Settings settings, Clock &clock, QString ticket);
    QString apiBase() const;

    Settings m_settings;
    Clock &m_clock;
};

} // namespace morvik
