/*
 * Takes an update offer to the system browser: the link is read from the offer, must parse as
 * https, and is logged before it is opened, while tryStartUpdateFlow turns an exception from any
 * of these steps into display text.
 */
#include "app_update_service.h"

#include "log/unified_log.h"
#include "models/campaign_config.h"
#include "platform/url_launcher.h"

#include <stdexcept>

namespace morvik {

AppUpdateService::AppUpdateService(UrlLauncher &launcher)
    : m_launcher(launcher)
{
}

QCoro::Task<> AppUpdateService::openInBrowser(QString url)
{
    const auto link = CampaignConfig::webLink(url);
    if (!link || link->scheme().toLower() != QLatin1String("https")) {
        throw std::logic_error("无效的下载地址");
    }
    UnifiedLog::info(QStringLiteral("AppUpdateService"), QStringLiteral("open in browser: ") + url);
    m_launcher.openUrl(*link);
    co_return;
}

// The offer is held by value in the coroutine, but service is only referenced and must outlive the
// task.
QCoro::Task<> startUpdateFlow(AppUpdateService &service, AppVersionConfig version)
{
    const QString link = version.downloadUrl();
    if (!link.isEmpty()) {
        co_await service.openInBrowser(link);
    }
}

QCoro::Task<std::optional<QString>> tryStartUpdateFlow(AppUpdateService &service, AppVersionConfig version)
{
    try {
        co_await startUpdateFlow(service, std::move(version));
    } catch (const std::exception &error) {
        co_return QStringLiteral("无法打开更新页面：") + QString::fromUtf8(error.what());
    }
    co_return std::nullopt;
}

} // namespace morvik
