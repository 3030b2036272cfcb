#pragma once

#include "platform/clock.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>

namespace wren {

class ReaderPageMessageHandler;
class ReaderWebViewBridge;

// Whether the reader page shows the book, is still getting it, or failed, for
// the reader screen to bind to. It hears of every failure of the page: a
// script call that throws or does not run, a page load that fails, the page's
// render process ending, a fatal error the page reports, a failed open
// sequence and a book that is still not shown kOpenDeadline after the page
// loaded (a book whose files the page cannot read may never show). Each is
// logged and turns the state into an error with a retry; a retry loads the
// page again, and the next page load hands the book over anew. Errors the
// page reports as not fatal are logged and kept in lastPageError; the last one
// goes with an error as its detail, since it may say why the book could not show.
class ReaderPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the reader screen")

    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(QString errorDetail READ errorDetail NOTIFY changed)
    Q_PROPERTY(bool canRetry READ canRetry NOTIFY changed)
    Q_PROPERTY(QString retryLabel READ retryLabel CONSTANT)
    Q_PROPERTY(QString lastPageError READ lastPageError NOTIFY pageErrorChanged)

public:
    static constexpr std::chrono::milliseconds kOpenDeadline{30'000};

    explicit ReaderPageState(QString bookId, morvik::Clock &clock = morvik::Clock::system(), QObject *parent = nullptr);
    ~ReaderPageState() override;

    // Listens to the bridge's failures (a page without a web view has no
    // bridge) and to the page's messages; `reload` loads the page again for a
    // retry (the bridge's reload when none is given).
    void watch(ReaderWebViewBridge *bridge, ReaderPageMessageHandler *handler, std::function<void()> reload = {});

    bool isLoading() const { return m_loading; }
    QString errorMessage() const { return m_error; }
    QString errorDetail() const { return m_errorDetail; }
    bool canRetry() const { return !m_error.isEmpty() && bool(m_reload); }
    QString retryLabel() const { return QStringLiteral("重试"); }
    QString lastPageError() const { return m_lastPageError; }

    // Called on every page load: true when the book is to be handed over now
    // (the first load, and the first one after a retry); the deadline starts.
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
    void onDeadline();

    QString m_bookId;
    morvik::Clock &m_clock;
    QPointer<ReaderWebViewBridge> m_bridge;
    std::function<void()> m_reload;
    std::unique_ptr<morvik::Timer> m_deadline;
    bool m_loading = true;
    bool m_bookStarted = false;
    QString m_error;
    QString m_errorDetail;
    QString m_lastPageError;
};

} // namespace wren
