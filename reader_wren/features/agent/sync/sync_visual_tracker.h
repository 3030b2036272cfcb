#pragma once

#include "cloud/engine/sync_ui_state_notifier.h"
#include "platform/clock.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace wren {

enum class SyncVisualKind { hidden, spinner, success, failure };

// What a compact sync indicator shows: nothing, a spinner, a success with the
// number of changes (pulled + pushed), or a failure.
struct SyncVisual
{
    SyncVisualKind kind = SyncVisualKind::hidden;
    int count = 0;

    bool operator==(const SyncVisual &) const = default;
};

// Reduces the reader's published sync state to an indicator: a success shows
// for 4 s (an idle state in between does not cut it short), the spinner of a
// quiet pass is never shown, a failure stays until the next visible pass or
// success, and everything hides while sync is off.
class SyncVisualTracker : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSuccessDisplay{4000};

    SyncVisualTracker(morvik::SyncUiStateNotifier &status, std::function<bool()> isActive,
                      morvik::Clock &clock = morvik::Clock::system(), QObject *parent = nullptr);

    const SyncVisual &visual() const { return m_visual; }
    // Stops following the state; the success timer stops with it.
    void dispose();

Q_SIGNALS:
    void visualChanged();

private:
    void onStatus();
    void show(SyncVisual visual);
    void setHidden();

    QPointer<morvik::SyncUiStateNotifier> m_status;
    std::function<bool()> m_isActive;
    SyncVisual m_visual;
    std::unique_ptr<morvik::Timer> m_successTimer;
    bool m_successShowing = false;
};

} // namespace wren
