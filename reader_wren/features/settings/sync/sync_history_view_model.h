#pragma once

#include "sync_screen_model.h"

#include <QVariantList>

namespace wren {

// The sync history page ("同步历史"): the current state in a card with the
// manual sync, and the passes of the last 30 days from the local log, newest
// first. The log is read when the page starts and again after every pass the
// page saw running.
class SyncHistoryViewModel : public SyncScreenModel
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(Phase phase READ phase NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    // A cloud drive is configured and no pass runs.
    Q_PROPERTY(bool canSync READ canSync NOTIFY changed)
    // One map per pass: ok (bool), title, time and detail (texts).
    Q_PROPERTY(QVariantList entries READ entries NOTIFY entriesChanged)
    Q_PROPERTY(QString caption READ caption NOTIFY entriesChanged)

public:
    enum class Phase { Idle, Syncing, Ok, Failed };
    Q_ENUM(Phase)

    static constexpr int kErrorLimit = 40;

    explicit SyncHistoryViewModel(QObject *parent = nullptr);

    Phase phase() const;
    QString statusText() const;
    bool canSync() const { return isActive() && phase() != Phase::Syncing; }
    QVariantList entries() const { return m_entries; }
    QString caption() const;

    // Starts a manual pass unless one runs or no drive is configured.
    Q_INVOKABLE void syncNow();
    Q_INVOKABLE void reload();

    // One stored log entry as the page shows it.
    static QVariantMap entryRow(const morvik::OrderedJson &entry);

Q_SIGNALS:
    void changed();
    void entriesChanged();

protected:
    void onIndicatorChanged() override;
    void onStatusChanged() override;

private:
    QVariantList m_entries;
    bool m_wasSyncing = false;
};

} // namespace wren
