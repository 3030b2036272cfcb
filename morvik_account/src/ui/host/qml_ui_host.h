#pragma once

#include "snack_bar_controller.h"
#include "ui/qml_singleton.h"
#include "ui_host.h"

#include <QJSValue>
#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace morvik {

class Clock;

// The window's UI host. It hands each request to the window's DialogHost
// (QML), which shows the view and finishes the request however the view ends.
// Requests made while no DialogHost is attached resolve empty at once, and
// requests still open when the host goes resolve empty, so nothing awaits forever.
class QmlUiHost : public UiHost, public QmlSingleton<QmlUiHost>
{
    Q_OBJECT
    QML_NAMED_ELEMENT(UiHost)
    QML_SINGLETON

    Q_PROPERTY(morvik::SnackBarController *snackBar READ snackBar CONSTANT)

public:
    explicit QmlUiHost(Clock &clock, QObject *parent = nullptr);
    ~QmlUiHost() override;

    QCoro::Task<std::optional<QVariant>> present(UiView view) override;
    void showSnackBar(SnackBar snackBar) override;

    SnackBarController *snackBar() { return &m_snackBar; }

    Q_INVOKABLE void attachHost(QObject *dialogHost);
    Q_INVOKABLE void detachHost(QObject *dialogHost);
    // The view of `request` closed; a request still open ends empty, and the
    // keyboard focus goes back to `focusBefore` (what had it when the view
    // opened) unless something else took it meanwhile. Safe to call with a
    // request or an item that is already gone.
    Q_INVOKABLE void viewClosed(morvik::DialogRequest *request, QQuickItem *focusBefore = nullptr);

    // For flows that QML owns: shows the view and calls `onResult` with the
    // accepted value; nothing is called when the view ends without one.
    Q_INVOKABLE void open(const QUrl &source, const QVariantMap &properties = {}, const QJSValue &onResult = {});
    // The same for a page pushed near `near`.
    Q_INVOKABLE void push(const QUrl &source, const QVariantMap &properties = {}, const QJSValue &onResult = {},
                          QObject *near = nullptr);

Q_SIGNALS:
    void viewRequested(morvik::DialogRequest *request);

private:
    void openView(UiView view, const QJSValue &onResult);

    SnackBarController m_snackBar;
    QList<QPointer<QObject>> m_dialogHosts;
    QList<QPointer<DialogRequest>> m_open;
};

} // namespace morvik
