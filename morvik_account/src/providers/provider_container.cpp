#include "provider_container.h"

#include "app_config_notifier.h"
#include "network/http_host.h"
#include "services/account_service.h"
#include "services/config_service.h"
#include "services/session_storage.h"
#include "services/stats_policy.h"
#include "session_notifier.h"

namespace morvik {

ProviderContainer::ProviderContainer(MorvikAccountConfig config, KitPlatform platform, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_platform(platform)
    , m_httpHost(std::make_unique<HttpHost>(m_config.apiBaseUrl))
    , m_sessionStorage(std::make_unique<SessionStorage>(m_platform.preferences, m_platform.credentials,
                                                        m_platform.clock, m_config.appId))
    , m_accountService(std::make_unique<AccountService>(m_config, m_httpHost->client(), *m_sessionStorage))
    , m_session(std::make_unique<SessionNotifier>(*m_accountService))
    , m_statsPolicy(std::make_unique<StatsPolicy>(m_platform.package))
    , m_configService(std::make_unique<ConfigService>(m_config, m_httpHost->client(), m_platform.preferences,
                                                      m_platform.clock, *m_statsPolicy))
    , m_appConfig(std::make_unique<AppConfigNotifier>(*m_configService, *m_session, *m_sessionStorage))
{
}

ProviderContainer::~ProviderContainer() = default;

bool ProviderContainer::isLoggedIn() const
{
    return m_session->isLoggedIn();
}

} // namespace morvik
