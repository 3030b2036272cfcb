#pragma once

#include "cloud/engine/sync_ui_state_notifier.h"
#include "utils/ordered_json.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <vector>

namespace wren {

// The state of cloud sync as the desktop sidebar, the shell and the sync
// screens show it, and the manual sync they start. The reader's cloud sync keeps it up to date (whether
// a cloud drive is configured, what the sync indicator shows) and installs its
// sync; until then sync reads as not configured and nothing is started.
class SyncIndicator : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the app's services")

    Q_PROPERTY(bool active READ isActive NOTIFY changed)
    Q_PROPERTY(Kind kind READ kind NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)

public:
    // What the indicator shows: nothing, a running sync, a success with the
    // number of changes (for a few seconds), a failure.
    enum class Kind { Hidden, Spinner, Success, Failure };
    Q_ENUM(Kind)

    using QObject::QObject;

    // A cloud drive is configured, so a sync can run.
    bool isActive() const { return m_active; }
    Kind kind() const { return m_kind; }
    int count() const { return m_count; }

    void setActive(bool active);
    void setVisual(Kind kind, int count = 0);
    void setSyncNow(std::function<void()> syncNow);

    // Starts a sync without waiting for it; nothing when none is installed.
    Q_INVOKABLE void syncNow();

    // Opens the sync history (pressing the shelf's badge); nothing until it is installed.
    void setShowHistory(std::function<void()> showHistory);
    Q_INVOKABLE void showHistory();

    // What the sync status row and the sync history read, installed by the
    // reader's cloud sync: its published state, the passes of its log (newest
    // first) and the stored times of the last successful passes (throwing
    // when one cannot be read).
    struct Sources
    {
        morvik::SyncUiStateNotifier *status = nullptr;
        std::function<std::vector<morvik::OrderedJson>()> recentPasses;
        std::function<QStringList()> lastSyncTexts;
    };
    void setSources(Sources sources);
    // Idle while no sync is installed.
    morvik::SyncUiState status() const;
    morvik::SyncUiStateNotifier *statusNotifier() const { return m_status; }
    std::vector<morvik::OrderedJson> recentPasses() const;
    QStringList lastSyncTexts() const;

Q_SIGNALS:
    void changed();

private:
    bool m_active = false;
    Kind m_kind = Kind::Hidden;
    int m_count = 0;
    std::function<void()> m_syncNow;
    std::function<void()> m_showHistory;
    QPointer<morvik::SyncUiStateNotifier> m_status;
    Sources m_sources;
};

} // namespace wren
