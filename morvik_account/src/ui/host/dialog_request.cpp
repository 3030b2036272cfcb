/*
 * Turns the end of a view into a value a coroutine can await. Accepting, rejecting, losing the
 * view and destroying the request all meet in finish(), which stores the result, passes it to the
 * waiting coroutines and then emits finished().
 */
#include "dialog_request.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>

#include <coroutine>

namespace morvik {

class RequestAwaiter
{
public:
    explicit RequestAwaiter(QPointer<DialogRequest> request)
        : m_request(std::move(request))
    {
    }

    bool await_ready() const { return !m_request || m_request->isDone(); }

    void await_suspend(std::coroutine_handle<> waiter)
    {
        // The result is copied into the awaiter, because the request may be deleted before the
        // queued resume runs.
        m_request->m_waiters.push_back([this, waiter](const std::optional<QVariant> &result) {
            m_result = result;
            QTimer::singleShot(0, QCoreApplication::instance(), [waiter] { waiter.resume(); });
        });
    }

    std::optional<QVariant> await_resume()
    {
        // The outer optional is set only after a suspension; when it is set and the inner one is
        // empty, the view ended without a value.
        if (m_result) {
            return *m_result;
        }
        return m_request ? m_request->result() : std::nullopt;
    }

private:
    QPointer<DialogRequest> m_request;
    std::optional<std::optional<QVariant>> m_result;
};

DialogRequest::DialogRequest(UiView view, QObject *parent)
    : QObject(parent)
    , m_view(std::move(view))
{
}

DialogRequest::~DialogRequest()
{
    finish(std::nullopt);
}

QString DialogRequest::kind() const
{
    return kindOf(m_view.source);
}

QString DialogRequest::kindOf(const QUrl &source)
{
    // Only the last suffix goes: "Edit.Book.qml" gives "Edit.Book".
    return QFileInfo(source.path()).completeBaseName();
}

QCoro::Task<std::optional<QVariant>> DialogRequest::outcome(QPointer<DialogRequest> request)
{
    co_return co_await RequestAwaiter(std::move(request));
}

void DialogRequest::accept(const QVariant &value)
{
    finish(value);
}

void DialogRequest::reject()
{
    finish(std::nullopt);
}

void DialogRequest::attachView(QObject *view)
{
    if (view) {
        connect(view, &QObject::destroyed, this, &DialogRequest::reject);
    }
}

void DialogRequest::finish(std::optional<QVariant> value)
{
    if (m_done) {
        return;
    }
    // Set before anyone is told, so a slot that calls accept() or reject() again changes nothing.
    m_done = true;
    m_result = std::move(value);
    for (const auto &waiter : std::exchange(m_waiters, {})) {
        waiter(m_result);
    }
    Q_EMIT finished(m_result.has_value(), m_result.value_or(QVariant()));
}

} // namespace morvik
