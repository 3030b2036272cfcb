#pragma once

#include "cloud_sync_ops.h"

#include "ui/screen_services.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace wren {


// The settings row that leads to the cloud drive settings page and tells
// which drive is configured. It reads the credential when created and again
// each time the page closes.
class CloudSyncEntryTileModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(wren::ScreenServices *services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)

public:
    static const QString kUnconfigured;

    explicit CloudSyncEntryTileModel(QObject *parent = nullptr);

    ScreenServices *services() const { return m_services; }
    void setServices(ScreenServices *services);
    void setOps(CloudSyncOps ops) { m_ops = std::move(ops); }
    QString subtitle() const;

    Q_INVOKABLE void load();
    // Pushes the settings page on the navigator around `near`.
    Q_INVOKABLE void open(QObject *near);

    QCoro::Task<> loadNow();
    QCoro::Task<> openNow(QPointer<QObject> near);

Q_SIGNALS:
    void servicesChanged();
    void changed();

private:
    QPointer<ScreenServices> m_services;
    CloudSyncOps m_ops;
    std::optional<morvik::CloudCredential> m_credential;
};

// The subtitle detail of a stored credential (its adapter's host and masked
// account, or Baidu's authorised note).
QString storedCredentialDetail(const morvik::CloudCredential &credential);

} // namespace wren
