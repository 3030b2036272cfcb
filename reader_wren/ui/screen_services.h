#pragma once

#include "sync_indicator.h"
#include "ui/qml_singleton.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace morvik {
class UiHost;
}

namespace wren {

class SettingsController;
class ReaderServices;

// The services screens' view models work with, published to QML as one
// singleton. The composition root (app_services) fills it; tests fill it with
// fakes. A page hands it to its view model:
//
//   DesktopWorkspaceViewModel { services: ScreenServices }
//
// and the view model reads what it needs in C++ (ui(), settings(), sync()).
// Every member but the UI host may be missing; view models then do without.
class ScreenServices : public QObject, public morvik::QmlSingleton<ScreenServices>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(wren::SyncIndicator *sync READ syncIndicator CONSTANT)

public:
    struct Parts
    {
        morvik::UiHost *ui = nullptr;
        SettingsController *settings = nullptr;
        SyncIndicator *sync = nullptr;
        // Shows the changelog of a new build once; run by the app shell after
        // its first frame.
        std::function<QCoro::Task<>()> showChangelogOnUpgrade;
        // What the reader screens open books with.
        ReaderServices *reader = nullptr;
    };

    explicit ScreenServices(Parts parts, QObject *parent = nullptr);

    morvik::UiHost &ui() const { return *m_parts.ui; }
    SettingsController *settings() const { return m_parts.settings; }
    ReaderServices *reader() const { return m_parts.reader; }
    SyncIndicator &sync() { return m_parts.sync ? *m_parts.sync : m_inactiveSync; }
    SyncIndicator *syncIndicator() { return &sync(); }
    const std::function<QCoro::Task<>()> &showChangelogOnUpgrade() const { return m_parts.showChangelogOnUpgrade; }

private:
    Parts m_parts;
    SyncIndicator m_inactiveSync;
};

} // namespace wren
