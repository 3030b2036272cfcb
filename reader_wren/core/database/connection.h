#pragma once

#include "sqlite_session.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QScopeGuard>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

namespace wren {

// A SQLite connection owned by one background worker. Work is sent there as a
// callable taking the session; the worker runs one at a time in the order
// received, so a callable that opens a transaction holds the database until it
// returns. The file is opened lazily, by the first callable: `filePath` and
// `prepare` (schema creation or upgrade) run on the worker then. A failed
// opening is not retried: every later callable fails with the same error.
//
// Work whose answer arrives after the connection was destroyed, or after
// dropAnswersInFlight(), fails with DatabaseAnswerDropped instead of resuming: the
// repository that asked for it is gone, and its coroutine must not go on. The
// work itself still runs: nothing sent is lost.
class DatabaseConnection
{
public:
    using PathResolver = std::function<QString()>;
    using Preparer = std::function<void(SqliteSession &)>;

    DatabaseConnection(PathResolver filePath, Preparer prepare);
    ~DatabaseConnection();
    DatabaseConnection(const DatabaseConnection &) = delete;
    DatabaseConnection &operator=(const DatabaseConnection &) = delete;

    template<typename Fn>
    auto run(Fn fn) -> QCoro::Task<std::invoke_result_t<Fn, SqliteSession &>>
    {
        using Result = std::invoke_result_t<Fn, SqliteSession &>;
        using Stored = std::conditional_t<std::is_void_v<Result>, std::monostate, Result>;
        struct Outcome
        {
            std::optional<Stored> value;
            std::exception_ptr error;
        };
        const std::shared_ptr<const bool> open = m_open;
        ++m_unfinished;
        auto future = QtConcurrent::run(&m_worker, [this, fn = std::move(fn)]() mutable {
            const auto finished = qScopeGuard([this] { --m_unfinished; });
            Outcome outcome;
            try {
                SqliteSession &session = openedSession();
                if constexpr (std::is_void_v<Result>) {
                    fn(session);
                    outcome.value.emplace();
                } else {
                    outcome.value.emplace(fn(session));
                }
            } catch (...) {
                outcome.error = std::current_exception();
            }
            return outcome;
        });
        Outcome outcome = co_await future;
        if (!*open) {
            throw DatabaseAnswerDropped();
        }
        if (outcome.error) {
            std::rethrow_exception(outcome.error);
        }
        if constexpr (!std::is_void_v<Result>) {
            co_return std::move(*outcome.value);
        }
    }

    // Blocks until the statements already sent have run, or `timeoutMs` passed;
    // for the last moments before the process ends.
    bool waitForIdle(int timeoutMs) { return m_worker.waitForDone(timeoutMs); }
    // Work sent that has not run to its end (tests watch a read wait behind a busy worker).
    int unfinishedWork() const { return m_unfinished.load(); }

    // Answers to the work sent so far will fail; later work answers as usual.
    // For the owner of the repositories, as it goes.
    void dropAnswersInFlight()
    {
        *m_open = false;
        m_open = std::make_shared<bool>(true);
    }

    // Whether the file was opened (only for tests: "nothing touched before the first statement").
    bool wasOpened() const;

private:
    // Runs on the worker only.
    SqliteSession &openedSession();

    PathResolver m_filePath;
    Preparer m_prepare;
    std::optional<SqliteSession> m_session;
    std::exception_ptr m_openError;
    std::atomic<bool> m_opened{false};
    std::atomic<int> m_unfinished{0};
    // Shared with the work in flight; false once its answers are to be dropped.
    std::shared_ptr<bool> m_open = std::make_shared<bool>(true);
    // Last, so it is destroyed first: its thread uses the members above.
    QThreadPool m_worker;
};

} // namespace wren
