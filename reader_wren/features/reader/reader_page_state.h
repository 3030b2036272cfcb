#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace wren {

class ReaderPageMessageHandler;
class ReaderWebViewBridge;

// Whether the reader page shows the book, is still getting it, or failed, for
// the reader screen to bind to. It hears of every failure of the page: a
// script call that throws or does not run, a page load that fails, the page's
// render process ending, a fatal error the page reports and a failed open
// sequence. Each is logged and turns the state into an error with a retry; a
// retry loads the page again, and the next page load hands the book over anew.
// Errors the page reports as not fatal are logged and kept in lastPageError.
class ReaderPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the reader screen")

    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(bool canRetry READ canRetry NOTIFY changed)
    Q_PROPERTY(QString retryLabel READ retryLabel CONSTANT)
    Q_PROPERTY(QString lastPageError READ lastPageError NOTIFY pageErrorChanged)

public:
    explicit ReaderPageState(QString bookId, QObject *parent = nullptr);

    // Listens to the bridge's failures and the page's error messages.
    void watch(ReaderWebViewBridge *bridge, ReaderPageMessageHandler *handler);

    bool isLoading() const { return m_loading; }
    QString errorMessage() const { return m_error; }
    bool canRetry() const { return !m_error.isEmpty() && m_bridge; }
    QString retryLabel() const { return QStringLiteral("重试"); }
    QString lastPageError() const { return m_lastPageError; }

    // Called on every page load: true when the book is to be handed over now
    // (the first load, and the first one after a retry).
    bool beginOpen();
    // Runs the open sequence: success ends the loading, a failure is an error.
    QCoro::Task<> runOpen(QCoro::Task<> sequence);
    // Shows `message` (a Chinese sentence for the reader) instead of the page.
    // The first error stays until a retry.
    void fail(const QString &message);
    Q_INVOKABLE void retry();

Q_SIGNALS:
    void changed();
    void pageErrorChanged();

private:
    QString m_bookId;
    QPointer<ReaderWebViewBridge> m_bridge;
    bool m_loading = true;
    bool m_bookStarted = false;
    QString m_error;
    QString m_lastPageError;
};

} // namespace wren
