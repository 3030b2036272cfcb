#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <utility>
#include <vector>

namespace wren {

// Coroutines that wait for something to happen on this thread. Each is
// resumed from the event loop, never from inside the call that ends the wait,
// so the waker's state is settled before any waiter runs, and a waiter that
// ends its coroutine cannot pull anything from under the waker. A waiter is
// resumed once per release(), exactly.
class CoroutineWaiters
{
public:
    void add(std::coroutine_handle<> handle) { m_handles.push_back(handle); }

    void release()
    {
        for (std::coroutine_handle<> handle : std::exchange(m_handles, {})) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
        }
    }

    // Completes at the next release().
    struct Awaiter
    {
        CoroutineWaiters &waiters;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { waiters.add(handle); }
        void await_resume() const noexcept {}
    };
    Awaiter next() { return Awaiter{*this}; }

private:
    std::vector<std::coroutine_handle<>> m_handles;
};

} // namespace wren
