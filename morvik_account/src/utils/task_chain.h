#pragma once

#include "step_task.h"

#include <QCoro/QCoroTask>
#include <QtGlobal>

#include <coroutine>
#include <deque>
#include <memory>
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

// Reaches the caller of a step that was still queued when its chain went.
class TaskChainClosedError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Runs asynchronous steps one after another, first in, first out, on the thread
// that owns it. A step is a callable returning a StepTask; its result or
// exception reaches the caller of run() as a QCoro::Task, and a failed step
// does not stop the chain. The chain is not re-entrant: a step that queues on
// its own chain, before or after any suspension, would wait for itself
// forever; it asserts in a debug build and fails with TaskChainReentryError
// otherwise.
//
// A chain may be destroyed while a step runs (its owner goes while a database
// read is still out): the running step finishes without touching the chain, and
// the steps still queued are never started, as their owner is gone: their
// callers get TaskChainClosedError from the event loop.
class TaskChain
{
public:
    TaskChain() = default;
    ~TaskChain();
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

    bool isBusy() const { return m_state->busy; }
    int queuedCount() const { return int(m_state->waiters.size()); }

private:
    // Shared with the steps in flight, which may outlive the chain.
    struct State
    {
        bool busy = false;
        bool closed = false;
        std::deque<std::coroutine_handle<>> waiters;
    };

    // Holds a plain pointer: the frame that awaits it keeps the state alive, and
    // a temporary with a destructor inside co_await is not safe with this GCC.
    struct TurnAwaiter
    {
        State *state;
        bool await_ready() const noexcept { return !state->busy; }
        void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
        void await_resume()
        {
            if (state->closed) {
                throw TaskChainClosedError("the work was dropped: its owner closed");
            }
            state->busy = true;
        }
    };

    // Marks the chain busy for one step and hands it on when the step ends.
    struct Turn
    {
        std::shared_ptr<State> state;
        explicit Turn(std::shared_ptr<State> s)
            : state(std::move(s))
        {
        }
        Turn(const Turn &) = delete;
        ~Turn() { release(state); }
    };

    template<typename Value, typename Step>
    QCoro::Task<Value> runQueued(Step step)
    {
        // The frame keeps the state, never the chain, once it has suspended.
        std::shared_ptr<State> state = m_state;
        co_await TurnAwaiter{state.get()};
        Turn turn(std::move(state));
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

    static void release(const std::shared_ptr<State> &state);

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace morvik
