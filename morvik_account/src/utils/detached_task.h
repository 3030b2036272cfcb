#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <utility>

namespace morvik {

namespace detail {
QCoro::Task<> logFailures(QCoro::Task<> task, QString tag);
}

// Starts work nobody awaits. Whatever it throws is written to the unified log as
// an error under `tag`; nothing escapes into the event loop.
void runDetached(QCoro::Task<> task, const QString &tag);

// Same for a callable returning a task; a callable that throws before its first
// suspension is caught too.
template<typename Fn>
void spawnDetached(const QString &tag, Fn fn)
{
    runDetached([](Fn fn) -> QCoro::Task<> { co_await fn(); }(std::move(fn)), tag);
}

} // namespace morvik
