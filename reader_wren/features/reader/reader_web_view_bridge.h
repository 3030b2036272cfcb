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
// output and failures back here; the screen only uses this object. Every
// failure of the page reaches the screen: a script call that throws or does not
// run (scriptFailed, besides the error thrown to its caller), a failed page load
// (resourceError) and the end of the page's render process
// (renderProcessTerminated).
class ReaderWebViewBridge : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the reader screen")

    Q_PROPERTY(QUrl indexUrl READ indexUrl CONSTANT)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor NOTIFY backgroundColorChanged)
    Q_PROPERTY(QString userScript READ userScript CONSTANT)
    Q_PROPERTY(QObject *channel READ channel CONSTANT)
    Q_PROPERTY(qint64 renderProcessPid READ renderProcessPid NOTIFY renderProcessPidChanged)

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
    // before the view exists or after dispose(). A script that throws or does
    // not run at all throws here, and scriptFailed tells the screen.
    QCoro::Task<> runJavaScript(QString source);
    // `source` as the view evaluates it: run inside a guard that reports how it ended.
    static QString guardedScript(const QString &source);
    // Loads the page again (after a failure); the screen then hands the book over anew.
    void reload();
    QCoro::Task<> setBackgroundColor(QColor color);
    QCoro::Task<> dispose();

    bool hasView() const { return m_viewAttached && !m_disposed; }
    qint64 renderProcessPid() const { return m_renderProcessPid; }

    // Called by the view.
    Q_INVOKABLE void attachView();
    Q_INVOKABLE void detachView();
    // `result` is what the guarded script returned (nothing when it did not run).
    Q_INVOKABLE void scriptFinished(int requestId, const QVariant &result);
    Q_INVOKABLE void pageLoaded();
    Q_INVOKABLE void loadFailed(const QString &description, bool isMainFrame);
    Q_INVOKABLE void consoleMessage(int level, const QString &text);
    // The view's render-process termination status (0 normal, 1 abnormal, 2 crashed, 3 killed).
    Q_INVOKABLE void renderProcessExited(int status, int exitCode);
    Q_INVOKABLE void setRenderProcessPid(qint64 pid);

Q_SIGNALS:
    void webMessage(const QString &message);
    // After every completed page load (reloads too).
    void ready();
    void consoleOutput(const QString &level, const QString &text);
    void resourceError(const QString &description, bool isMainFrame);
    void scriptFailed(const QString &error);
    // The page's render process ended; `status` is "normal", "abnormal", "crashed" or "killed".
    void renderProcessTerminated(const QString &status, int exitCode);
    void renderProcessPidChanged();
    void backgroundColorChanged();
    // For the view: run `source` and report back with scriptFinished(requestId).
    void scriptRequested(int requestId, const QString &source);
    void reloadRequested();

private:
    ReaderWebViewBridge(std::unique_ptr<ReaderLocalStaticServer> server, QColor background);
    void failPending(const QString &error);

    std::unique_ptr<ReaderLocalStaticServer> m_server;
    ReaderPageChannel m_channel;
    QColor m_background;
    bool m_viewAttached = false;
    bool m_disposed = false;
    int m_nextRequest = 1;
    qint64 m_renderProcessPid = 0;
    QHash<int, std::function<void(const QString &)>> m_pending;
};

} // namespace wren
