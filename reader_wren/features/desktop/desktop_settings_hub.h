#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace morvik {
class UiHost;
}

namespace wren {

// The settings centre of wide windows: the settings, the account and cloud
// drive, agent access, storage and about pages in one desktop modal frame
// titled "设置中心" (880 × 640).
class DesktopSettingsHub : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Only its tabs are used from QML")

public:
    enum class Tab { Preferences, AccountAndCloud, Agent, Storage, About };
    Q_ENUM(Tab)

    static QString tabLabel(Tab tab);
};

using DesktopSettingsTab = DesktopSettingsHub::Tab;

// Opens the centre (DesktopSettingsHubPage.qml) on `initialTab`; completes
// when it closes.
QCoro::Task<> showDesktopSettingsHub(morvik::UiHost &host, DesktopSettingsTab initialTab = DesktopSettingsTab::Preferences);

} // namespace wren
