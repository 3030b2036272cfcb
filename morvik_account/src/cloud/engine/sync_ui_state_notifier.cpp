/*
 * Stores the new state before signalling, so listeners read it from value().
 */
#include "sync_ui_state_notifier.h"

namespace morvik {

void SyncUiStateNotifier::setValue(SyncUiState value)
{
    m_value = std::move(value);
    Q_EMIT changed();
}

} // namespace morvik
