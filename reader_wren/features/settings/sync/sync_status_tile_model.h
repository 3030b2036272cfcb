#pragma once

#include "sync_screen_model.h"

#include <QDateTime>

#include <optional>

namespace wren {

// The settings row that sums up cloud sync ("同步状态" in the settings,
// "立即同步" on the mine tab). It is absent while no cloud drive is
// configured; its second line follows the sync state and, between passes,
// tells when the books or highlights last synced.
class SyncStatusTileModel : public SyncScreenModel
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool shown READ isActive NOTIFY changed)
    Q_PROPERTY(bool syncing READ isSyncing NOTIFY changed)
    Q_PROPERTY(bool failed READ hasFailed NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)

public:
    static constexpr int kErrorLimit = 42;

    explicit SyncStatusTileModel(QObject *parent = nullptr);

    bool isSyncing() const { return status().phase == morvik::SyncPhase::syncing; }
    bool hasFailed() const { return status().phase == morvik::SyncPhase::failed; }
    QString subtitle() const;
    // The later of the last successful books and highlights passes.
    std::optional<QDateTime> lastSync() const { return m_lastSync; }

    // Starts a manual pass ("立即同步").
    Q_INVOKABLE void syncNow();

Q_SIGNALS:
    void changed();

protected:
    void onIndicatorChanged() override;
    void onStatusChanged() override;

private:
    void refreshLastSync();

    std::optional<QDateTime> m_lastSync;
};

} // namespace wren
