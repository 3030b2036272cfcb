#include "detached_task.h"

#include "log/unified_log.h"

namespace morvik {

namespace detail {

QCoro::Task<> logFailures(QCoro::Task<> task, QString tag)
{
    try {
        co_await std::move(task);
    } catch (...) {
        const LogError error = LogError::fromCurrentException();
        UnifiedLog::error(tag, QStringLiteral("unhandled async error: ") + error.message, error);
    }
}

} // namespace detail

void runDetached(QCoro::Task<> task, const QString &tag)
{
    // The returned task is dropped on purpose: a QCoro task keeps running on its
    // own and frees itself when it ends.
    detail::logFailures(std::move(task), tag);
}

} // namespace morvik
