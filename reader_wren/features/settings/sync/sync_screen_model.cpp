/*
 * Keeps two connections in step with the services: one to the sync indicator and one to the
 * notifier that the indicator hands out. Setting the services or a change of the indicator renews
 * the second connection where needed, and subclasses hear of both sources through their hooks.
 */
#include "sync_screen_model.h"

namespace wren {

void SyncScreenModel::setServices(ScreenServices *services)
{
    if (services == m_services) {
        return;
    }
    // Without this the former indicator would go on calling the hooks.
    disconnect(m_indicatorConnection);
    m_services = services;
    if (SyncIndicator *sync = indicator()) {
        m_indicatorConnection = connect(sync, &SyncIndicator::changed, this, [this] {
            followStatus();
            onIndicatorChanged();
        });
    }
    // Comes before the hooks, so the notifier is already followed when subclasses read the new
    // state.
    followStatus();
    Q_EMIT servicesChanged();
    onIndicatorChanged();
    onStatusChanged();
}

bool SyncScreenModel::isActive() const
{
    return indicator() && indicator()->isActive();
}

morvik::SyncUiState SyncScreenModel::status() const
{
    return indicator() ? indicator()->status() : morvik::SyncUiState::idle();
}

void SyncScreenModel::followStatus()
{
    morvik::SyncUiStateNotifier *notifier = indicator() ? indicator()->statusNotifier() : nullptr;
    // Indicator changes often leave the notifier as it was; returning here avoids a second
    // connection and doubled calls.
    if (notifier == m_followed) {
        return;
    }
    disconnect(m_statusConnection);
    m_followed = notifier;
    if (notifier) {
        m_statusConnection = connect(notifier, &morvik::SyncUiStateNotifier::changed, this, [this] { onStatusChanged(); });
    }
}

} // namespace wren
