/*
 * Answers views without any window. present() records the view, then takes the oldest answer
 * queued for its kind, or else creates a real DialogRequest and waits until the test finishes it.
 * Queued answers must therefore be added before the view is presented.
 */
#include "fake_ui_host.h"

namespace morvik {

FakeUiHost::~FakeUiHost() = default;

QCoro::Task<std::optional<QVariant>> FakeUiHost::present(UiView view)
{
    shown.append(view);
    auto &queued = m_answers[DialogRequest::kindOf(view.source)];
    if (!queued.empty()) {
        auto value = std::move(queued.front());
        queued.pop_front();
        co_return value;
    }
    m_requests.push_back(std::make_unique<DialogRequest>(std::move(view)));
    co_return co_await DialogRequest::outcome(m_requests.back().get());
}

void FakeUiHost::showSnackBar(SnackBar snackBar)
{
    snackBars.append(std::move(snackBar));
}

void FakeUiHost::answer(const QString &kind, std::optional<QVariant> value)
{
    m_answers[kind].push_back(std::move(value));
}

QList<DialogRequest *> FakeUiHost::open() const
{
    QList<DialogRequest *> pending;
    // Finished requests stay in m_requests until the host is destroyed, so they are filtered out
    // here.
    for (const auto &request : m_requests) {
        if (!request->isDone()) {
            pending.append(request.get());
        }
    }
    return pending;
}

QStringList FakeUiHost::shownKinds() const
{
    QStringList kinds;
    for (const auto &view : shown) {
        kinds.append(DialogRequest::kindOf(view.source));
    }
    return kinds;
}

} // namespace morvik
