#include "desktop_settings_hub.h"

#include "desktop_modal.h"

namespace wren {

QString DesktopSettingsHub::tabLabel(Tab tab)
{
    switch (tab) {
    case Tab::Preferences:
        return QStringLiteral("阅读与同步");
    case Tab::AccountAndCloud:
        return QStringLiteral("账号与云盘");
    case Tab::Agent:
        return QStringLiteral("AI Agent 接入");
    case Tab::Storage:
        return QStringLiteral("存储管理");
    case Tab::About:
        break;
    }
    return QStringLiteral("关于Wrenly");
}

QCoro::Task<> showDesktopSettingsHub(morvik::UiHost &host, DesktopSettingsTab initialTab)
{
    DesktopModalOptions options;
    // The account and cloud drive pane is the first tab with a page of its own.
    options.page = initialTab == DesktopSettingsTab::AccountAndCloud
                       ? QUrl(QStringLiteral("qrc:/qt/qml/Wrenly/Ui/features/settings/cloud/CloudSyncPane.qml"))
                       : QUrl(QStringLiteral("qrc:/qt/qml/Wrenly/Shell/ui/qml/ScreenPlaceholder.qml"));
    options.pageProperties = {{QStringLiteral("objectName"), QStringLiteral("settingsHub")},
                              {QStringLiteral("title"), DesktopSettingsHub::tabLabel(initialTab)}};
    options.title = QStringLiteral("设置中心");
    options.width = 880;
    options.height = 640;
    co_await showDesktopModal(host, std::move(options));
}

} // namespace wren
