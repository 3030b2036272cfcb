#pragma once

#include "reader_local_static_server.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace wren {

// The object the page reaches as "tessel" over the web channel. Book content
// runs in the page, so a message beyond kMaxMessageBytes is dropped.
class ReaderPageChannel : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
public:
    static constexpr qsizetype kMaxMessageChars = 32 * 1024 * 1024;

    using QObject::QObject;
    Q_INVOKABLE void postMessage(const QString &message);

Q_SIGNALS:
    void messageReceived(const QString &message);
};

// The reader screen's way to the reader page: owns the loopback server that
// serves the page and talks to the web view that shows it (ReaderWebView.qml).
// The view runs the scripts this object asks for and reports loads, console
// output and failures back here; the screen only uses this object.
class ReaderWebViewBridge : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the reader screen")

    Q_PROPERTY(QUrl indexUrl READ indexUrl CONSTANT)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor NOTIFY backgroundColorChanged)
    Q_PROPERTY(QString userScript READ userScript CONSTANT)
    Q_PROPERTY(QObject *channel READ channel CONSTANT)

public:
    // Starts the server on `rootDir`; throws when it cannot bind.
    static QCoro::Task<std::unique_ptr<ReaderWebViewBridge>> create(QString rootDir, QColor backgroundColor);
    ~ReaderWebViewBridge() override;

    QUrl indexUrl() const { return m_server->indexUrl(); }
    QColor backgroundColor() const { return m_background; }
    QObject *channel() { return &m_channel; }
    // Defines window.tessel.postMessage(text) in the page, queueing messages
    // until the web channel is connected; harmless when run again.
    static QString userScript();

    // Runs `source` in the page and resumes when it has run; does nothing
    // before the view exists or after dispose(). A script error is thrown.
    QCoro::Task<> runJavaScript(QString source);
    QCoro::Task<> setBackgroundColor(QColor color);
    QCoro::Task<> dispose();

    bool hasView() const { return m_viewAttached && !m_disposed; }

    // Called by the view.
    Q_INVOKABLE void attachView();
    Q_INVOKABLE void detachView();
    Q_INVOKABLE void scriptFinished(int requestId, const QString &error);
    Q_INVOKABLE void pageLoaded();
    Q_INVOKABLE void loadFailed(const QString &description, bool isMainFrame);
    Q_INVOKABLE void consoleMessage(int level, const QString &text);

Q_SIGNALS:
    void webMessage(const QString &message);
    // After every completed page load (reloads too).
    void ready();
    void consoleOutput(const QString &level, const QString &text);
    void resourceError(const QString &description, bool isMainFrame);
    void backgroundColorChanged();
    // For the view: run `source` and report back with scriptFinished(requestId).
    void scriptRequested(int requestId, const QString &source);

private:
    ReaderWebViewBridge(std::unique_ptr<ReaderLocalStaticServer> server, QColor background);

    std::unique_ptr<ReaderLocalStaticServer> m_server;
    ReaderPageChannel m_channel;
    QColor m_background;
    bool m_viewAttached = false;
    bool m_disposed = false;
    int m_nextRequest = 1;
    QHash<int, std::function<void(const QString &)>> m_pending;
};

} // namespace wren
