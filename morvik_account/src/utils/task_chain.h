#pragma once

#include "step_task.h"

#include <QCoro/QCoroTask>
#include <QtGlobal>

#include <coroutine>
#include <deque>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace morvik {

// Thrown when a step queues another step on the chain that runs it: the inner
// step would wait for the outer one forever.
class TaskChainReentryError : public std::logic_error
{
public:
    using std::logic_error::logic_error;
};

// Runs asynchronous steps one after another, first in, first out, on the thread
// that owns it. A step is a callable returning a StepTask; its result or
// exception reaches the caller of run() as a QCoro::Task, and a failed step
// does not stop the chain. The chain is not re-entrant: a step that queues on
// its own chain, before or after any suspension, would wait for itself
// forever; it asserts in a debug build and fails with TaskChainReentryError
// otherwise.
class TaskChain
{
public:
    TaskChain() = default;
    TaskChain(const TaskChain &) = delete;
    TaskChain &operator=(const TaskChain &) = delete;

    template<typename Step>
    auto run(Step step) -> QCoro::Task<typename std::invoke_result_t<Step>::value_type>
    {
        using Result = std::invoke_result_t<Step>;
        static_assert(detail::IsStepTask<Result>::value, "a step of a task chain is a StepTask coroutine");
        if (currentStepChain() == this) {
            Q_ASSERT_X(false, "TaskChain::run", "a step queued work on its own task chain");
            throw TaskChainReentryError("a step queued work on its own task chain");
        }
        return runQueued<typename Result::value_type>(std::move(step));
    }

    bool isBusy() const { return m_busy; }
    int queuedCount() const { return int(m_waiters.size()); }

private:
    struct TurnAwaiter
    {
        TaskChain *chain;
        bool await_ready() const noexcept { return !chain->m_busy; }
        void await_suspend(std::coroutine_handle<> handle) { chain->m_waiters.push_back(handle); }
        void await_resume() noexcept { chain->m_busy = true; }
    };

    // Marks the chain busy for one step and hands it on when the step ends.
    struct Turn
    {
        TaskChain *chain;
        explicit Turn(TaskChain *c)
            : chain(c)
        {
        }
        Turn(const Turn &) = delete;
        ~Turn() { chain->release(); }
    };

    template<typename Value, typename Step>
    QCoro::Task<Value> runQueued(Step step)
    {
        co_await TurnAwaiter{this};
        Turn turn(this);
        // The step's coroutine takes the chain that is current when it is made.
        auto task = [&] {
            struct Scope
            {
                const TaskChain *outer;
                ~Scope() { currentStepChain() = outer; }
            } scope{std::exchange(currentStepChain(), this)};
            return step();
        }();
        co_return co_await std::move(task);
    }

    void release();

    bool m_busy = false;
    std::deque<std::coroutine_handle<>> m_waiters;
};

} // namespace morvik
