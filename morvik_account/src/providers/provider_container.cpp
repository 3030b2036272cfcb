/*
 * Builds the kit's services on first use and owns them until the container is destroyed. Each
 * accessor calls the accessors of what its service needs, so asking for one service builds its
 * dependencies first, and later calls return the same object.
 */
#include "provider_container.h"

#include "app_config_notifier.h"
#include "network/http_host.h"
#include "services/account_service.h"
#include "services/config_service.h"
#include "services/session_storage.h"
#include "services/stats_policy.h"
#include "session_notifier.h"

namespace morvik {

namespace {

// Calls make only while the slot is empty. The slot is taken by reference, so the new object stays
// in the container's member and the returned reference lasts as long as that member.
template<typename T, typename Make>
T &built(std::unique_ptr<T> &slot, Make make)
{
    if (!slot) {
        slot = make();
    }
    return *slot;
}

} // namespace

ProviderContainer::ProviderContainer(MorvikAccountConfig config, KitPlatform platform, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_platform(platform)
{
}

// Defined here, where the service types are complete, as unique_ptr needs to delete them. Members
// die in reverse order of declaration, so m_appConfig goes before the services it refers to.
ProviderContainer::~ProviderContainer() = default;

HttpHost &ProviderContainer::httpHost()
{
    return built(m_httpHost, [&] { return std::make_unique<HttpHost>(m_config.apiBaseUrl); });
}

SessionStorage &ProviderContainer::sessionStorage()
{
    return built(m_sessionStorage, [&] {
        return std::make_unique<SessionStorage>(m_platform.preferences, m_platform.credentials, m_platform.clock,
                                                m_config.appId);
    });
}

AccountService &ProviderContainer::accountService()
{
    return built(m_accountService,
                 [&] { return std::make_unique<AccountService>(m_config, httpHost().client(), sessionStorage()); });
}

SessionNotifier &ProviderContainer::session()
{
    return built(m_session, [&] { return std::make_unique<SessionNotifier>(accountService()); });
}

// The first call may build the session notifier; the answer is false while the stored session is
// still being read.
bool ProviderContainer::isLoggedIn()
{
    return session().isLoggedIn();
}

StatsPolicy &ProviderContainer::statsPolicy()
{
    return built(m_statsPolicy, [&] { return std::make_unique<StatsPolicy>(m_platform.package); });
}

ConfigService &ProviderContainer::configService()
{
    return built(m_configService, [&] {
        return std::make_unique<ConfigService>(m_config, httpHost().client(), m_platform.preferences, m_platform.clock,
                                               statsPolicy());
    });
}

AppConfigNotifier &ProviderContainer::appConfig()
{
    return built(m_appConfig,
                 [&] { return std::make_unique<AppConfigNotifier>(configService(), session(), sessionStorage()); });
}

} // namespace morvik
