/*
 * Fills process-wide hooks with closures that carry the API address and client id. The provider is
 * registered and a ticket handed on only when their hooks are called, while the backend maker is
 * registered at once under "baidu". Backends made here share one token manager, which reports
 * credential changes through keepCredential.
 */
#include "cloud_sync_setup.h"

#include "app_entry.h"
#include "features/agent/sync/cloud_backend_factory.h"

#include "cloud/baidu/baidu_oauth_token_manager.h"
#include "cloud/baidu/baidu_pan_backend.h"
#include "cloud/baidu/baidu_pan_provider_adapter.h"
#include "cloud/cloud_provider_registry.h"
#include "cloud/oauth_ticket_bus.h"
#include "morvik_account.h"

namespace wren {

namespace {

// Used by both the token manager and the provider's settings, so the two name the same folder.
const QString kSandboxRoot = QStringLiteral("/apps/Wrenly");

// Taken by value so that the coroutine frame owns the credential while the save is suspended. An
// empty optional deletes the stored one.
QCoro::Task<> keepCredential(std::optional<morvik::CloudCredential> credential)
{
    if (credential) {
        co_await morvik::MorvikAccount::saveCloudCredential(*credential);
    } else {
        co_await morvik::MorvikAccount::clearCloudCredential();
    }
}

} // namespace

std::unique_ptr<morvik::CloudBackend> makeBaiduPanBackend(const QUrl &apiBaseUrl)
{
    auto tokens = morvik::BaiduOAuthTokenManager::shared(apiBaseUrl, kSandboxRoot, &keepCredential);
    return std::make_unique<morvik::BaiduPanBackend>(std::move(tokens));
}

void installCloudSync(const QUrl &apiBaseUrl, const QString &baiduClientId)
{
    // Captures copies, because the closure is kept after this call returns and the arguments are
    // references.
    appCloudProviderRegistration() = [apiBaseUrl, baiduClientId] {
        morvik::BaiduPanProviderAdapter::Settings settings;
        settings.clientId = baiduClientId;
        settings.apiBaseUrl = apiBaseUrl;
        settings.appCode = QStringLiteral("reader");
        settings.sandboxRoot = kSandboxRoot;
        morvik::CloudProviderRegistry::registerAdapter(std::make_shared<morvik::BaiduPanProviderAdapter>(settings));
    };
    appOAuthTicketSink() = [](const QString &ticket) { morvik::OAuthTicketBus::instance().receive(ticket); };
    // The sync, the book file backup, the snapshot push and the connection
    // test all make their backends through the one factory.
    registerCloudBackend(QStringLiteral("baidu"),
                         [apiBaseUrl](const morvik::CloudCredential &) { return makeBaiduPanBackend(apiBaseUrl); });
    CloudSyncOps::appTester() = [](const morvik::CloudProviderAdapter &adapter, morvik::CloudCredential credential) {
        return testCloudConnection(adapter, std::move(credential));
    };
}

} // namespace wren
