/*
 * Keeps one message and decides when it leaves. show() swaps the message in, restarts the timer
 * and raises the serial; the timeout, the owner's destruction and the action button all lead to
 * dismiss(), which does nothing when the bar is already hidden.
 */
#include "snack_bar_controller.h"

#include "platform/clock.h"

namespace morvik {

SnackBarController::SnackBarController(Clock &clock, QObject *parent)
    : QObject(parent)
    , m_timer(clock.createTimer())
{
    connect(m_timer.get(), &Timer::timeout, this, &SnackBarController::dismiss);
}

SnackBarController::~SnackBarController() = default;

void SnackBarController::show(SnackBar snackBar)
{
    disconnect(m_ownerConnection);
    const bool owned = !snackBar.owner.isNull();
    m_current = std::move(snackBar);
    if (owned) {
        const int serial = m_serial + 1;
        m_ownerConnection = connect(m_current.owner, &QObject::destroyed, this, [this, serial] {
            if (m_serial == serial) {
                dismiss();
            }
        });
    }
    m_shown = true;
    ++m_serial;
    m_timer->start(m_current.duration);
    Q_EMIT changed();
}

void SnackBarController::triggerAction()
{
    if (!m_shown) {
        return;
    }
    // Taken out first because dismiss() clears onAction, and run last so that a message the action
    // itself shows stays up.
    auto action = std::exchange(m_current.onAction, {});
    dismiss();
    if (action) {
        action();
    }
}

void SnackBarController::dismiss()
{
    if (!m_shown) {
        return;
    }
    m_timer->stop();
    disconnect(m_ownerConnection);
    m_shown = false;
    m_current.onAction = {};
    Q_EMIT changed();
}

} // namespace morvik
