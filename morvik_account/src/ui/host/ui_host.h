#pragma once

#include "dialog_request.h"
#include "snack_bar.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <optional>

namespace morvik {

// What view models use to talk to the user: they ask for a view (a sheet, a
// dialog, a page) and await its result, and they show snack bars. The window
// supplies the real host; tests supply FakeUiHost.
//
//   morvik::UiView view(sheetUrl, {{"title", title}});
//   const auto value = co_await host.present(std::move(view));
//   if (!self) co_return;            // the view model may be gone by now
//   if (value) { ... }               // empty: closed without a result
class UiHost : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Shows the view and resolves when it ends: with the value it accepted, or
    // empty when it was closed, dismissed or destroyed in any other way.
    virtual QCoro::Task<std::optional<QVariant>> present(UiView view) = 0;

    // Replaces the message shown now, if any.
    virtual void showSnackBar(SnackBar snackBar) = 0;
};

} // namespace morvik
