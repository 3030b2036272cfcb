#include "task_chain.h"

#include <QTimer>

namespace morvik {

const TaskChain *&currentStepChain()
{
    thread_local const TaskChain *chain = nullptr;
    return chain;
}

void TaskChain::release()
{
    m_busy = false;
    if (m_waiters.empty()) {
        return;
    }
    // The next step keeps its place: it is marked as owner now and resumed from
    // the event loop, so long chains never grow the call stack.
    auto next = m_waiters.front();
    m_waiters.pop_front();
    m_busy = true;
    QTimer::singleShot(0, [next] { next.resume(); });
}

} // namespace morvik
