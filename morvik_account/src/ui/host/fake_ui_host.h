#pragma once

#include "ui_host.h"

#include <QHash>
#include <QList>

#include <deque>
#include <memory>

namespace morvik {

// The UI host of view-model tests. Every view asked for is recorded; it
// resolves with the answer queued for its kind, or stays open (in `open`)
// until the test accepts or rejects it. Snack bars are recorded.
class FakeUiHost final : public UiHost
{
    Q_OBJECT
public:
    using UiHost::UiHost;
    ~FakeUiHost() override;

    QCoro::Task<std::optional<QVariant>> present(UiView view) override;
    void showSnackBar(SnackBar snackBar) override;

    // The next view of `kind` resolves at once with `value`; std::nullopt
    // answers "closed without a result".
    void answer(const QString &kind, std::optional<QVariant> value);

    // Every view asked for, oldest first, and the ones still open.
    QList<UiView> shown;
    QList<DialogRequest *> open() const;
    QStringList shownKinds() const;
    QList<SnackBar> snackBars;

private:
    QHash<QString, std::deque<std::optional<QVariant>>> m_answers;
    std::vector<std::unique_ptr<DialogRequest>> m_requests;
};

} // namespace morvik
