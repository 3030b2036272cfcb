#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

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
// that owns it. A step is a callable returning a QCoro::Task; its result or
// exception reaches the caller of run(), and a failed step does not stop the
// chain. The chain is not re-entrant: a step that queues on its own chain fails
// at once with TaskChainReentryError instead of deadlocking.
class TaskChain
{
public:
    TaskChain() = default;
    TaskChain(const TaskChain &) = delete;
    TaskChain &operator=(const TaskChain &) = delete;

    template<typename Step>
    auto run(Step step) -> std::invoke_result_t<Step>
    {
        using StepTask = std::invoke_result_t<Step>;
        if (m_startingStep) {
            throw TaskChainReentryError("a step queued work on its own task chain");
        }
        return runQueued<StepTask>(std::move(step));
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

    template<typename StepTask, typename Step>
    StepTask runQueued(Step step)
    {
        co_await TurnAwaiter{this};
        Turn turn(this);
        m_startingStep = true;
        // QCoro tasks start eagerly: everything the step does before its first
        // suspension runs inside this call, where a nested run() is detected.
        auto task = [&] {
            struct Reset
            {
                bool &flag;
                ~Reset() { flag = false; }
            } reset{m_startingStep};
            return step();
        }();
        co_return co_await std::move(task);
    }

    void release();

    bool m_busy = false;
    bool m_startingStep = false;
    std::deque<std::coroutine_handle<>> m_waiters;
};

} // namespace morvik
