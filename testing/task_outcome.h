#pragma once

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTimer>
#include <QString>
#include <QTest>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

namespace wrenly::testing {

// The value of a finished task, or what it threw. QCoro::waitFor alone never
// returns when the task throws, so every task under test goes through this.
template<typename T>
struct Outcome
{
    std::optional<T> value;
    std::exception_ptr error;

    bool ok() const { return !error; }
};

template<typename T>
QCoro::Task<Outcome<T>> capture(QCoro::Task<T> task)
{
    Outcome<T> outcome;
    try {
        outcome.value.emplace(co_await std::move(task));
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return outcome;
}

inline QCoro::Task<Outcome<std::monostate>> capture(QCoro::Task<> task)
{
    Outcome<std::monostate> outcome;
    try {
        co_await std::move(task);
        outcome.value.emplace();
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return outcome;
}

template<typename T>
auto settle(QCoro::Task<T> task)
{
    return QCoro::waitFor(capture(std::move(task)));
}

// The exception of type E that `outcome` holds; fails the test otherwise.
template<typename E, typename T>
std::optional<E> errorOf(const Outcome<T> &outcome)
{
    if (!outcome.error) {
        return std::nullopt;
    }
    try {
        std::rethrow_exception(outcome.error);
    } catch (const E &error) {
        return error;
    } catch (...) {
        return std::nullopt;
    }
}

// The text of what `outcome` threw; a null string when it succeeded.
template<typename T>
QString errorText(const Outcome<T> &outcome)
{
    if (!outcome.error) {
        return {};
    }
    try {
        std::rethrow_exception(outcome.error);
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// Like settle(), but gives up after `limit` and returns nothing: a task that
// never ends (a deadlock, a hang on hostile input) fails its test instead of
// hanging it. The task's work is left to run on if it ever does.
template<typename T>
auto settleWithin(QCoro::Task<T> task, std::chrono::milliseconds limit) -> std::optional<decltype(QCoro::waitFor(capture(std::move(task))))>
{
    using Settled = decltype(QCoro::waitFor(capture(std::move(task))));
    auto result = std::make_shared<std::optional<Settled>>();
    auto loop = std::make_shared<QEventLoop>();
    auto watch = [](QCoro::Task<T> task, std::shared_ptr<std::optional<Settled>> result,
                    std::shared_ptr<QEventLoop> loop) -> QCoro::Task<> {
        *result = co_await capture(std::move(task));
        loop->quit();
    };
    auto running = watch(std::move(task), result, loop);
    if (!*result) {
        QTimer::singleShot(limit, loop.get(), &QEventLoop::quit);
        loop->exec();
    }
    return *result;
}

} // namespace wrenly::testing

// The account kit's tests know these helpers by their first home.
namespace kittest {
using wrenly::testing::capture;
using wrenly::testing::errorOf;
using wrenly::testing::Outcome;
using wrenly::testing::settle;
} // namespace kittest
