#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

namespace morvik {

// A view the UI host is asked to show: its QML file and its initial
// properties. A sheet or dialog (a Popup) opens over the window; a page is
// pushed onto the navigator around `near` (the window's when there is none).
//
// Not an aggregate on purpose: GCC 12 destroys an aggregate temporary made
// inside a co_await expression twice (`co_await host.present({url, {}})`
// would free the URL under the request); with a constructor it does not.
struct UiView
{
    UiView() = default;
    UiView(QUrl source, QVariantMap properties = {}, QObject *near = nullptr, bool page = false)
        : source(std::move(source))
        , properties(std::move(properties))
        , near(near)
        , page(page)
    {
    }

    QUrl source;
    QVariantMap properties;
    QPointer<QObject> near;
    bool page = false;
};

// One open view and its outcome. It finishes exactly once: with a value when
// the view accepts one, empty on any other ending (closed, dismissed, its view
// or the request itself destroyed), so whoever awaits it always resumes.
class DialogRequest : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Requests are made by the UI host")

    Q_PROPERTY(QUrl source READ source CONSTANT)
    Q_PROPERTY(QString kind READ kind CONSTANT)
    Q_PROPERTY(QVariantMap properties READ properties CONSTANT)
    Q_PROPERTY(QObject *near READ near CONSTANT)
    Q_PROPERTY(bool page READ isPage CONSTANT)

public:
    explicit DialogRequest(UiView view, QObject *parent = nullptr);
    ~DialogRequest() override;

    QUrl source() const { return m_view.source; }
    // The view's name: its file name without ".qml" ("EditBookSheet").
    QString kind() const;
    QVariantMap properties() const { return m_view.properties; }
    QObject *near() const { return m_view.near; }
    bool isPage() const { return m_view.page; }
    bool isDone() const { return m_done; }
    // The value accepted, or empty; meaningful once done.
    std::optional<QVariant> result() const { return m_result; }

    Q_INVOKABLE void accept(const QVariant &value = QVariant());
    Q_INVOKABLE void reject();
    // The request ends, empty, when `view` is destroyed before it accepted.
    Q_INVOKABLE void attachView(QObject *view);

    static QString kindOf(const QUrl &source);

    // Resolves with the outcome once `request` finishes (at once when it has).
    // The waiter resumes on the next turn of the event loop, never inside the
    // view's handler or the request's destructor, so it may close windows or
    // delete the request freely.
    static QCoro::Task<std::optional<QVariant>> outcome(QPointer<DialogRequest> request);

Q_SIGNALS:
    void finished(bool accepted, const QVariant &value);

private:
    void finish(std::optional<QVariant> value);

    UiView m_view;
    bool m_done = false;
    std::optional<QVariant> m_result;
    std::vector<std::function<void(const std::optional<QVariant> &)>> m_waiters;

    friend class RequestAwaiter;
};

} // namespace morvik
