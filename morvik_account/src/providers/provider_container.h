#pragma once

#include "config/account_config.h"
#include "platform/package_info.h"

#include <QObject>

#include <memory>

namespace morvik {

class AccountService;
class AppConfigNotifier;
class Clock;
class ConfigService;
class CredentialStore;
class HttpHost;
class Preferences;
class SessionNotifier;
class SessionStorage;
class StatsPolicy;

// What the kit's services run on; the app passes its own, tests pass fakes.
struct KitPlatform
{
    Preferences &preferences;
    CredentialStore &credentials;
    Clock &clock;
    PackageInfo package;
};

// The kit's services, each built from the app's configuration the first time
// something reads it (with what it needs), and handed to screens and view
// models; QML reaches the published ones through registered singletons. Nothing
// is read or fetched before it is asked for: the remote configuration, sent
// with the device id, waits until a screen wants it.
class ProviderContainer : public QObject
{
    Q_OBJECT
public:
    ProviderContainer(MorvikAccountConfig config, KitPlatform platform, QObject *parent = nullptr);
    ~ProviderContainer() override;

    const MorvikAccountConfig &accountConfig() const { return m_config; }
    HttpHost &httpHost();
    SessionStorage &sessionStorage();
    AccountService &accountService();
    SessionNotifier &session();
    bool isLoggedIn();
    StatsPolicy &statsPolicy();
    ConfigService &configService();
    AppConfigNotifier &appConfig();
    Preferences &preferences() { return m_platform.preferences; }
    CredentialStore &credentials() { return m_platform.credentials; }
    Clock &clock() { return m_platform.clock; }

private:
    MorvikAccountConfig m_config;
    KitPlatform m_platform;
    std::unique_ptr<HttpHost> m_httpHost;
    std::unique_ptr<SessionStorage> m_sessionStorage;
    std::unique_ptr<AccountService> m_accountService;
    std::unique_ptr<SessionNotifier> m_session;
    std::unique_ptr<StatsPolicy> m_statsPolicy;
    std::unique_ptr<ConfigService> m_configService;
    std::unique_ptr<AppConfigNotifier> m_appConfig;
};

} // namespace morvik
