/*
 * Names the tabs of the settings centre and opens it as a desktop modal of fixed preferred size,
 * dropping the modal's result because callers wait only for the closing.
 */
#include "desktop_settings_hub.h"

#include "desktop_modal.h"

namespace wren {

QString DesktopSettingsHub::tabLabel(Tab tab)
{
    // About shares the final return with any value outside the enum, so the label is never empty.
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
    options.page = QUrl(QStringLiteral("qrc:/qt/qml/Wrenly/Settings/features/settings/screens/DesktopSettingsHubPage.qml"));
    // The tab crosses to QML as a plain number, so the order of the enum matters to the page.
    options.pageProperties = {{QStringLiteral("initialTab"), int(initialTab)}};
    options.title = QStringLiteral("设置中心");
    options.width = 880;
    options.height = 640;
    co_await showDesktopModal(host, std::move(options));
}

} // namespace wren
