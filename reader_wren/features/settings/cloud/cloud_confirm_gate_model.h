#pragma once

#include <QCoro/QCoroTask>
#include "ui/screen_services.h"

#include <QObject>
#include <QVariant>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace morvik {
class CloudConfigSync;
class UiHost;
}

namespace wren {


// The question around the home: a log-in brought a cloud drive credential
// this installation never confirmed, so the user decides once whether this
// app uses it. The dialog can only be left through its two answers.
class CloudConfirmGateModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(wren::ScreenServices *services READ services WRITE setServices NOTIFY servicesChanged)

public:
    explicit CloudConfirmGateModel(QObject *parent = nullptr);

    ScreenServices *services() const { return m_services; }
    void setServices(ScreenServices *services);
    // Tests give their own owner and host; the kit's and the screens' otherwise.
    void attach(morvik::CloudConfigSync *sync, morvik::UiHost *host);

    // After the first frame, and on every change of the pending credential.
    Q_INVOKABLE void check();
    bool showing() const { return m_showing; }

Q_SIGNALS:
    void servicesChanged();

private:
    QPointer<ScreenServices> m_services;
    QPointer<morvik::CloudConfigSync> m_sync;
    morvik::UiHost *m_host = nullptr;
    bool m_showing = false;
};

// The question itself: resolves true for "使用", false for "暂不使用".
QCoro::Task<std::optional<QVariant>> showCloudConfirmDialog(morvik::UiHost &host, QString summary, QString appName);

} // namespace wren
