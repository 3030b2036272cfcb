#pragma once

#include "models/app_version_config.h"

#include <QCoro/QCoroTask>

namespace morvik {

class UrlLauncher;

// Opens an update link in the system browser.
class AppUpdateService
{
public:
    explicit AppUpdateService(UrlLauncher &launcher);

    // Only http and https links leave the app: the link comes from the server.
    // Throws std::logic_error("无效的下载地址") for anything else.
    QCoro::Task<> openInBrowser(QString url);

private:
    UrlLauncher &m_launcher;
};

// Opens the offer's download link; an offer without one does nothing.
QCoro::Task<> startUpdateFlow(AppUpdateService &service, AppVersionConfig version);

} // namespace morvik
