/*
 * Turns each published sync state into the one visual an indicator shows. Control enters through
 * the notifier's signal or the timer's timeout, and both paths end in show(), which emits only
 * when the visual differs. m_successShowing has to change together with the timer, because the
 * idle case relies on it to know whether a success is still on display.
 */
#include "sync_visual_tracker.h"

namespace wren {

SyncVisualTracker::SyncVisualTracker(morvik::SyncUiStateNotifier &status, std::function<bool()> isActive,
                                     morvik::Clock &clock, QObject *parent)
    : QObject(parent)
    , m_status(&status)
    , m_isActive(std::move(isActive))
    , m_successTimer(clock.createTimer())
{
    connect(&status, &morvik::SyncUiStateNotifier::changed, this, &SyncVisualTracker::onStatus);
    connect(m_successTimer.get(), &morvik::Timer::timeout, this, [this] {
        m_successShowing = false;
        show({SyncVisualKind::hidden, 0});
    });
    // The connection reports only later changes, so the state that already exists is applied here.
    onStatus();
}

void SyncVisualTracker::dispose()
{
    m_successTimer->stop();
    if (m_status) {
        disconnect(m_status, nullptr, this, nullptr);
    }
    m_status = nullptr;
}

void SyncVisualTracker::show(SyncVisual visual)
{
    if (visual != m_visual) {
        m_visual = visual;
        Q_EMIT visualChanged();
    }
}

void SyncVisualTracker::setHidden()
{
    m_successShowing = false;
    m_successTimer->stop();
    show({SyncVisualKind::hidden, 0});
}

void SyncVisualTracker::onStatus()
{
    // A notifier that was disposed of or destroyed and an empty predicate count as sync being off.
    if (!m_status || !m_isActive || !m_isActive()) {
        setHidden();
        return;
    }
    const morvik::SyncUiState &state = m_status->value();
    switch (state.phase) {
    case morvik::SyncPhase::failed:
        m_successShowing = false;
        m_successTimer->stop();
        show({SyncVisualKind::failure, 0});
        break;
    case morvik::SyncPhase::ok: {
        const int count = state.result ? state.result->pulled + state.result->pushed : 0;
        m_successShowing = true;
        show({SyncVisualKind::success, count});
        // Restarting times a second success from its own arrival, not from the first one's.
        m_successTimer->stop();
        m_successTimer->start(kSuccessDisplay);
        break;
    }
    case morvik::SyncPhase::syncing:
        // A quiet pass leaves the current visual and a running success timer untouched.
        if (!state.quiet) {
            m_successShowing = false;
            m_successTimer->stop();
            show({SyncVisualKind::spinner, 0});
        }
        break;
    case morvik::SyncPhase::idle:
        if (!m_successShowing) {
            setHidden();
        }
        break;
    }
}

} // namespace wren
