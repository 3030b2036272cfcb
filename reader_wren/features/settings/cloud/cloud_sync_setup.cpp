#include "cloud_sync_setup.h"

#include "app_entry.h"

#include "cloud/baidu/baidu_oauth_token_manager.h"
#include "cloud/baidu/baidu_pan_backend.h"
#include "cloud/baidu/baidu_pan_provider_adapter.h"
#include "cloud/cloud_provider_registry.h"
#include "cloud/morvik_cloud_paths.h"
#include "cloud/oauth_ticket_bus.h"
#include "cloud/transport/s3_backend.h"
#include "cloud/transport/webdav_backend.h"
#include "morvik_account.h"

namespace wren {

namespace {

const QString kSandboxRoot = QStringLiteral("/apps/Wrenly");

QCoro::Task<> keepCredential(std::optional<morvik::CloudCredential> credential)
{
    if (credential) {
        co_await morvik::MorvikAccount::saveCloudCredential(*credential);
    } else {
        co_await morvik::MorvikAccount::clearCloudCredential();
    }
}

QString workDirOf(const morvik::CloudCredential &credential)
{
    QString folder = credential.text("workDir").trimmed();
    if (folder.isEmpty()) {
        return morvik::MorvikCloudPaths::webdavWorkDir(QStringLiteral("reader"));
    }
    while (folder.startsWith(QLatin1Char('/'))) {
        folder.remove(0, 1);
    }
    while (folder.endsWith(QLatin1Char('/'))) {
        folder.chop(1);
    }
    return QLatin1Char('/') + folder;
}

} // namespace

std::unique_ptr<morvik::CloudBackend> makeBaiduPanBackend(const QUrl &apiBaseUrl)
{
    auto tokens = morvik::BaiduOAuthTokenManager::shared(apiBaseUrl, kSandboxRoot, &keepCredential);
    return std::make_unique<morvik::BaiduPanBackend>(std::move(tokens));
}

QCoro::Task<morvik::CloudTestResult> testCloudCredential(const morvik::CloudProviderAdapter &adapter,
                                                        morvik::CloudCredential credential, QUrl apiBaseUrl)
{
    if (!credential.isComplete()) {
        co_return morvik::CloudTestResult{false, QStringLiteral("配置还不完整，请填齐再测试")};
    }
    std::unique_ptr<morvik::CloudBackend> backend;
    if (credential.type() == QLatin1String("webdav")) {
        backend = std::make_unique<morvik::WebDavBackend>();
    } else if (credential.type() == QLatin1String("baidu")) {
        backend = makeBaiduPanBackend(apiBaseUrl);
    } else {
        backend = std::make_unique<morvik::S3Backend>();
    }
    const bool isWebDav = adapter.id() != QLatin1String("baidu") && adapter.id() != QLatin1String("s3");
    morvik::CloudTestResult result;
    try {
        co_await backend->init(credential, workDirOf(credential));
        if (co_await backend->testConnection()) {
            result = {true, QStringLiteral("连接成功")};
        } else {
            result = {false, isWebDav ? QStringLiteral("连接失败：请检查服务地址、账号与应用密码")
                                      : QStringLiteral("连接失败：请检查各项配置")};
        }
    } catch (const std::exception &error) {
        result = {false, QStringLiteral("连接失败：") + QString::fromUtf8(error.what())};
    }
    backend->dispose();
    co_return result;
}

void installCloudSync(const QUrl &apiBaseUrl, const QString &baiduClientId)
{
    appCloudProviderRegistration() = [apiBaseUrl, baiduClientId] {
        morvik::BaiduPanProviderAdapter::Settings settings;
        settings.clientId = baiduClientId;
        settings.apiBaseUrl = apiBaseUrl;
        settings.appCode = QStringLiteral("reader");
        settings.sandboxRoot = kSandboxRoot;
        morvik::CloudProviderRegistry::registerAdapter(std::make_shared<morvik::BaiduPanProviderAdapter>(settings));
    };
    appOAuthTicketSink() = [](const QString &ticket) { morvik::OAuthTicketBus::instance().receive(ticket); };
    CloudSyncOps::appTester() = [apiBaseUrl](const morvik::CloudProviderAdapter &adapter,
                                             morvik::CloudCredential credential) {
        return testCloudCredential(adapter, std::move(credential), apiBaseUrl);
    };
}

} // namespace wren
