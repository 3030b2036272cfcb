#pragma once

#include "sync_result.h"

#include <QObject>

namespace morvik {

// The observable sync state one host shares between its engines; the last
// state written wins.
class SyncUiStateNotifier : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    const SyncUiState &value() const { return m_value; }
    // Tells the listeners of every write, also of an equal state.
    void setValue(SyncUiState value);

Q_SIGNALS:
    void changed();

private:
    SyncUiState m_value;
};

} // namespace morvik
