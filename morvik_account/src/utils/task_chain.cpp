#include "task_chain.h"

#include <QTimer>

namespace morvik {

const TaskChain *&currentStepChain()
{
    thread_local const TaskChain *chain = nullptr;
    return chain;
}

TaskChain::~TaskChain()
{
    m_state->closed = true;
    // Resumed waiters throw at once, so none of them is left suspended forever.
    for (std::coroutine_handle<> waiter : std::exchange(m_state->waiters, {})) {
        QTimer::singleShot(0, [waiter] { waiter.resume(); });
    }
}

void TaskChain::release(const std::shared_ptr<State> &state)
{
    state->busy = false;
    if (state->waiters.empty()) {
        return;
    }
    // The next step keeps its place: it is marked as owner now and resumed from
    // the event loop, so long chains never grow the call stack.
    auto next = state->waiters.front();
    state->waiters.pop_front();
    state->busy = true;
    QTimer::singleShot(0, [next] { next.resume(); });
}

} // namespace morvik
