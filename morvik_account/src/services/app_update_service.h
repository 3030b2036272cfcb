#pragma once

#include "models/app_version_config.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace morvik {

class UrlLauncher;

// Opens an update link in the system browser.
class AppUpdateService
{
public:
    explicit AppUpdateService(UrlLauncher &launcher);

    // Only https links leave the app: the link comes from the server, and a
    // download page fetched in clear could be swapped on the way. Throws
    // std::logic_error("无效的下载地址") for anything else.
    QCoro::Task<> openInBrowser(QString url);

private:
    UrlLauncher &m_launcher;
};

// Opens the offer's download link; an offer without one does nothing.
QCoro::Task<> startUpdateFlow(AppUpdateService &service, AppVersionConfig version);
// startUpdateFlow with its failure as the text to show: "无法打开更新页面：" and
// why; nothing when the link went to the browser.
QCoro::Task<std::optional<QString>> tryStartUpdateFlow(AppUpdateService &service, AppVersionConfig version);

} // namespace morvik
