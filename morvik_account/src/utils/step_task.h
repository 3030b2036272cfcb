#pragma once

#include <QCoro/QCoroTask>

#include <coroutine>
#include <exception>
#include <type_traits>
#include <utility>
#include <variant>

namespace morvik {

class TaskChain;

// The chain whose step the code running now belongs to, or null. A step's
// coroutine sets it whenever it runs, also after each suspension, and puts
// back what it found whenever it suspends; a StepTask started from inside a
// step carries the same chain. QCoro::Task coroutines know nothing of it: one
// started from a step belongs to the step only until it first suspends.
const TaskChain *&currentStepChain();

template<typename T = void>
class StepTask;

namespace detail {

template<typename A>
decltype(auto) awaiterOf(A &&awaitable)
{
    using Plain = std::remove_cvref_t<A>;
    if constexpr (requires { std::forward<A>(awaitable).operator co_await(); }) {
        return std::forward<A>(awaitable).operator co_await();
    } else if constexpr (requires { operator co_await(std::forward<A>(awaitable)); }) {
        return operator co_await(std::forward<A>(awaitable));
    } else if constexpr (requires { typename QCoro::detail::awaiter_type<Plain>::type; }) {
        return QCoro::detail::awaiter_type_t<Plain>{awaitable};
    } else {
        return std::forward<A>(awaitable);
    }
}

// Wraps whatever a step awaits: the step's chain is left while it waits and
// entered again when it goes on.
template<typename Promise, typename Inner>
struct StepAwaiter
{
    Promise &promise;
    Inner inner;
    bool suspended = false;

    bool await_ready() { return inner.await_ready(); }

    template<typename P>
    auto await_suspend(std::coroutine_handle<P> handle)
    {
        using Result = decltype(inner.await_suspend(handle));
        suspended = true;
        promise.leave();
        try {
            if constexpr (std::is_same_v<Result, bool>) {
                const bool suspends = inner.await_suspend(handle);
                if (!suspends) {
                    suspended = false;
                    promise.enter();
                }
                return suspends;
            } else {
                // Nothing of this frame is touched afterwards: the inner
                // awaiter may already have resumed, and ended, the coroutine.
                return inner.await_suspend(handle);
            }
        } catch (...) {
            suspended = false;
            promise.enter();
            throw;
        }
    }

    decltype(auto) await_resume()
    {
        if (suspended) {
            promise.enter();
        }
        return inner.await_resume();
    }
};

class StepPromiseBase
{
public:
    StepPromiseBase()
        : m_chain(currentStepChain())
    {
    }

    struct Start
    {
        StepPromiseBase &promise;
        bool await_ready() const noexcept { return true; }
        void await_suspend(std::coroutine_handle<>) const noexcept {}
        void await_resume() const noexcept { promise.enter(); }
    };

    struct Finish
    {
        bool await_ready() const noexcept { return false; }
        template<typename P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> handle) noexcept
        {
            StepPromiseBase &promise = handle.promise();
            promise.leave();
            if (promise.m_continuation) {
                return promise.m_continuation;
            }
            if (promise.m_abandoned) {
                handle.destroy();
            }
            return std::noop_coroutine();
        }
        void await_resume() const noexcept {}
    };

    Start initial_suspend() noexcept { return Start{*this}; }
    Finish final_suspend() noexcept { return {}; }

    template<typename A>
    auto await_transform(A &&awaitable)
    {
        using Inner = decltype(awaiterOf(std::forward<A>(awaitable)));
        return StepAwaiter<StepPromiseBase, Inner>{*this, awaiterOf(std::forward<A>(awaitable))};
    }

    void enter() noexcept
    {
        m_outer = currentStepChain();
        currentStepChain() = m_chain;
    }
    void leave() noexcept { currentStepChain() = m_outer; }

    std::coroutine_handle<> m_continuation;
    bool m_abandoned = false;

private:
    const TaskChain *m_chain;
    const TaskChain *m_outer = nullptr;
};

template<typename T>
class StepPromise : public StepPromiseBase
{
public:
    StepTask<T> get_return_object() noexcept;
    void unhandled_exception() noexcept { m_result.template emplace<2>(std::current_exception()); }
    template<typename U>
    void return_value(U &&value)
    {
        m_result.template emplace<1>(std::forward<U>(value));
    }
    T take()
    {
        if (m_result.index() == 2) {
            std::rethrow_exception(std::get<2>(m_result));
        }
        return std::move(std::get<1>(m_result));
    }

private:
    std::variant<std::monostate, T, std::exception_ptr> m_result;
};

template<>
class StepPromise<void> : public StepPromiseBase
{
public:
    StepTask<void> get_return_object() noexcept;
    void unhandled_exception() noexcept { m_error = std::current_exception(); }
    void return_void() noexcept {}
    void take()
    {
        if (m_error) {
            std::rethrow_exception(m_error);
        }
    }

private:
    std::exception_ptr m_error;
};

} // namespace detail

// A coroutine for the steps of a TaskChain and for what they await: it starts
// at once, like QCoro::Task, and whatever it runs after any suspension still
// counts as part of its step, so the chain can refuse a step that queues on
// its own chain at any point rather than wait for itself forever. QCoro::Task
// coroutines can await it.
template<typename T>
class [[nodiscard]] StepTask
{
public:
    using promise_type = detail::StepPromise<T>;
    using value_type = T;

    explicit StepTask(std::coroutine_handle<promise_type> handle)
        : m_handle(handle)
    {
    }
    StepTask(StepTask &&other) noexcept
        : m_handle(std::exchange(other.m_handle, {}))
    {
    }
    StepTask &operator=(StepTask &&) = delete;
    StepTask(const StepTask &) = delete;
    ~StepTask()
    {
        if (!m_handle) {
            return;
        }
        if (m_handle.done()) {
            m_handle.destroy();
        } else {
            m_handle.promise().m_abandoned = true;
        }
    }

    auto operator co_await() const noexcept
    {
        struct Awaiter
        {
            std::coroutine_handle<promise_type> handle;
            bool await_ready() const noexcept { return handle.done(); }
            void await_suspend(std::coroutine_handle<> waiting) const noexcept
            {
                handle.promise().m_continuation = waiting;
            }
            T await_resume() const { return handle.promise().take(); }
        };
        return Awaiter{m_handle};
    }

private:
    std::coroutine_handle<promise_type> m_handle;
};

namespace detail {

template<typename T>
StepTask<T> StepPromise<T>::get_return_object() noexcept
{
    return StepTask<T>(std::coroutine_handle<StepPromise<T>>::from_promise(*this));
}

inline StepTask<void> StepPromise<void>::get_return_object() noexcept
{
    return StepTask<void>(std::coroutine_handle<StepPromise<void>>::from_promise(*this));
}

template<typename T>
struct IsStepTask : std::false_type
{
};

template<typename T>
struct IsStepTask<StepTask<T>> : std::true_type
{
};

} // namespace detail

} // namespace morvik
