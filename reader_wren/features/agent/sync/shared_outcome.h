#pragma once

#include "coroutine_waiters.h"

#include <QCoro/QCoroTask>

#include <coroutine>
#include <exception>
#include <optional>

namespace wren {

// The outcome of one running piece of work that later callers join instead
// of starting the work again: they wait for it and share its value or failure.
template<typename T>
class SharedOutcome
{
public:
    // Awaits `work` and keeps its value or its failure; never throws.
    QCoro::Task<> take(QCoro::Task<T> work)
    {
        try {
            m_result = co_await std::move(work);
        } catch (...) {
            m_error = std::current_exception();
        }
    }

    bool done() const { return m_result.has_value() || m_error; }
    // The value, or the failure thrown again.
    T value() const
    {
        if (m_error) {
            std::rethrow_exception(m_error);
        }
        return *m_result;
    }

    // Resumes the callers that wait.
    void release() { m_waiters.release(); }

    struct Awaiter
    {
        SharedOutcome &outcome;
        bool await_ready() const { return outcome.done(); }
        void await_suspend(std::coroutine_handle<> handle) { outcome.m_waiters.add(handle); }
        void await_resume() const {}
    };
    // Completes once the outcome is known and release() has run.
    Awaiter wait() { return Awaiter{*this}; }

private:
    std::optional<T> m_result;
    std::exception_ptr m_error;
    CoroutineWaiters m_waiters;
};

} // namespace wren
