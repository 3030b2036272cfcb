#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace wren {

// The state of cloud sync as the desktop sidebar and shell show it, and the
// manual sync they start. The reader's cloud sync keeps it up to date (whether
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

Q_SIGNALS:
    void changed();

private:
    bool m_active = false;
    Kind m_kind = Kind::Hidden;
    int m_count = 0;
    std::function<void()> m_syncNow;
    std::function<void()> m_showHistory;
};

} // namespace wren
