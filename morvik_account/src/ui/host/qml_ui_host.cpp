/*
 * Connects coroutines that ask for a view with the QML that shows it. present() needs an attached
 * host; it creates a request, announces it through viewRequested and sleeps until the request
 * finishes. open() and push() wrap the same path for QML callers and report through a callback.
 */
#include "qml_ui_host.h"

#include "log/unified_log.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QQuickWindow>

namespace morvik {

namespace {
const QString kUiHostTag = QStringLiteral("UiHost");
} // namespace

QmlUiHost::QmlUiHost(Clock &clock, QObject *parent)
    : UiHost(parent)
    , m_snackBar(clock)
{
}

QmlUiHost::~QmlUiHost()
{
    // Rejecting each open request lets its present() resume and delete it; after the wait
    // present() uses only its own locals, not this host.
    for (const auto &request : std::exchange(m_open, {})) {
        if (request) {
            request->reject();
        }
    }
}

void QmlUiHost::attachHost(QObject *dialogHost)
{
    m_dialogHosts.removeAll(nullptr);
    if (dialogHost && !m_dialogHosts.contains(dialogHost)) {
        m_dialogHosts.append(dialogHost);
    }
}

void QmlUiHost::detachHost(QObject *dialogHost)
{
    m_dialogHosts.removeAll(dialogHost);
    m_dialogHosts.removeAll(nullptr);
}

QCoro::Task<std::optional<QVariant>> QmlUiHost::present(UiView view)
{
    m_dialogHosts.removeAll(nullptr);
    if (m_dialogHosts.isEmpty()) {
        UnifiedLog::warn(kUiHostTag, QStringLiteral("no window shows views; closed at once: ") + DialogRequest::kindOf(view.source));
        co_return std::nullopt;
    }
    const QPointer<DialogRequest> request = new DialogRequest(std::move(view));
    // The request has no parent, so without this the QML engine could claim and collect it while
    // present() still waits.
    QQmlEngine::setObjectOwnership(request, QQmlEngine::CppOwnership);
    m_open.removeAll(nullptr);
    m_open.append(request);
    Q_EMIT viewRequested(request);
    const std::optional<QVariant> outcome = co_await DialogRequest::outcome(request);
    // Null when the request was deleted elsewhere during the wait.
    if (request) {
        request->deleteLater();
    }
    co_return outcome;
}

void QmlUiHost::showSnackBar(SnackBar snackBar)
{
    m_snackBar.show(std::move(snackBar));
}

void QmlUiHost::viewClosed(DialogRequest *request, QQuickItem *focusBefore)
{
    if (request) {
        // Changes nothing when the view accepted a value first.
        request->reject();
    }
    QQuickWindow *window = focusBefore ? focusBefore->window() : nullptr;
    if (!window || !focusBefore->isVisible()) {
        return;
    }
    // A closing popup leaves the focus on the window's root, so the shortcuts
    // of the screen below would stop working.
    QQuickItem *now = window->activeFocusItem();
    // Focus that has already moved to another item is left there.
    if (!now || now == window->contentItem()) {
        focusBefore->forceActiveFocus(Qt::PopupFocusReason);
    }
}

void QmlUiHost::open(const QUrl &source, const QVariantMap &properties, const QJSValue &onResult)
{
    openView(UiView{source, properties, nullptr, false}, onResult);
}

void QmlUiHost::push(const QUrl &source, const QVariantMap &properties, const QJSValue &onResult, QObject *near)
{
    openView(UiView{source, properties, near, true}, onResult);
}

void QmlUiHost::openView(UiView view, const QJSValue &onResult)
{
    QCoro::connect(present(std::move(view)), this,
                   [this, onResult](const std::optional<QVariant> &value) {
                       QJSValue callback = onResult;
                       QJSEngine *engine = qjsEngine(this);
                       // A view closed without a value never calls back, while accept() with no
                       // argument does, since it carries an invalid QVariant.
                       if (value && callback.isCallable() && engine) {
                           callback.call({engine->toScriptValue(*value)});
                       }
                   });
}

} // namespace morvik
