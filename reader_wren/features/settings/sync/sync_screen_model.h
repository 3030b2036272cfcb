#pragma once

#include "ui/screen_services.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace wren {

// What the sync status row and the sync history page share: they follow the
// screens' sync indicator and the sync state it publishes from the moment
// their services are set until they go.
class SyncScreenModel : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS

    Q_PROPERTY(wren::ScreenServices *services READ services WRITE setServices NOTIFY servicesChanged)

public:
    using QObject::QObject;

    ScreenServices *services() const { return m_services; }
    void setServices(ScreenServices *services);

    // A cloud drive is configured.
    bool isActive() const;
    morvik::SyncUiState status() const;

Q_SIGNALS:
    void servicesChanged();

protected:
    // The indicator changed (a drive configured or not, the sync installed).
    virtual void onIndicatorChanged() = 0;
    // The published sync state changed.
    virtual void onStatusChanged() = 0;
    SyncIndicator *indicator() const { return m_services ? &m_services->sync() : nullptr; }

private:
    void followStatus();

    QPointer<ScreenServices> m_services;
    QPointer<morvik::SyncUiStateNotifier> m_followed;
    QMetaObject::Connection m_indicatorConnection;
    QMetaObject::Connection m_statusConnection;
};

} // namespace wren
