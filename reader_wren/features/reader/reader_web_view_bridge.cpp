/*
 * Pairs each script sent to the reader page with the coroutine waiting for it. runJavaScript
 * stores a callback in m_pending under a new id and emits scriptRequested; the view answers
 * through scriptFinished, which takes the callback out and resumes the caller. When the view
 * detaches, the render process ends or the bridge is disposed or destroyed, failPending resumes
 * whoever still waits. An empty error string stands for success, which is how detaching and
 * disposing let callers finish quietly.
 */
#include "reader_web_view_bridge.h"

#include "log/unified_log.h"
#include "reader_page_calls.h"

#include <coroutine>
#include <stdexcept>

namespace wren {

namespace {
const QString kTag = QStringLiteral("ReaderWeb2");
// What a guarded script returns: the first when it ran through, the second before the error.
const QString kScriptOk = QStringLiteral("wrenly:ok");
const QString kScriptError = QStringLiteral("wrenly:error:");
constexpr qsizetype kMaxErrorChars = 2000;

// Console levels as the web view reports them: 0 info, 1 warning, 2 error.
QString levelWord(int level)
{
    switch (level) {
    case 2:
        return QStringLiteral("error");
    case 1:
        return QStringLiteral("warning");
    default:
        return QStringLiteral("info");
    }
}
} // namespace

void ReaderPageChannel::postMessage(const QString &message)
{
    // The size counts UTF-16 units, not bytes: a message of exactly 33,554,432 units passes, one
    // more and it is dropped.
    if (message.size() > kMaxMessageChars) {
        morvik::UnifiedLog::warn(QStringLiteral("Reader"),
                                 QStringLiteral("oversized page message dropped: %1 chars").arg(message.size()));
        return;
    }
    Q_EMIT messageReceived(message);
}

ReaderWebViewBridge::ReaderWebViewBridge(std::unique_ptr<ReaderLocalStaticServer> server, QColor background)
    : m_server(std::move(server))
    , m_background(background)
{
    connect(&m_channel, &ReaderPageChannel::messageReceived, this, [this](const QString &message) {
        if (!m_disposed) {
            Q_EMIT webMessage(message);
        }
    });
}

ReaderWebViewBridge::~ReaderWebViewBridge()
{
    failPending(QStringLiteral("bridge destroyed"));
}

void ReaderWebViewBridge::failPending(const QString &error)
{
    // The table is emptied before a callback runs, because a resumed caller may request another
    // script and insert into m_pending while this loop is iterating.
    const auto pending = std::exchange(m_pending, {});
    for (auto it = pending.begin(); it != pending.end(); ++it) {
        it.value()(error);
    }
}

QCoro::Task<std::unique_ptr<ReaderWebViewBridge>> ReaderWebViewBridge::create(QString rootDir, QColor backgroundColor)
{
    auto server = std::make_unique<ReaderLocalStaticServer>(rootDir);
    co_await server->start();
    // The constructor is private, so std::make_unique could not call it.
    co_return std::unique_ptr<ReaderWebViewBridge>(new ReaderWebViewBridge(std::move(server), backgroundColor));
}

QString ReaderWebViewBridge::userScript()
{
    return QStringLiteral(R"JS((function () {
  if (window.tessel) return;
  var queue = [];
  var target = null;
  window.tessel = {
    postMessage: function (msg) {
      var text = String(msg);
      if (target) target.postMessage(text); else queue.push(text);
    }
  };
  if (typeof QWebChannel === 'undefined' || typeof qt === 'undefined' || !qt.webChannelTransport) return;
  new QWebChannel(qt.webChannelTransport, function (channel) {
    target = channel.objects.tessel;
    queue.splice(0).forEach(function (text) { target.postMessage(text); });
  });
})();)JS");
}

QCoro::Task<> ReaderWebViewBridge::runJavaScript(QString source)
{
    if (!hasView()) {
        co_return;
    }
    const int id = m_nextRequest++;
    struct Awaiter
    {
        ReaderWebViewBridge *bridge;
        int id;
        QString source;
        QString error;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle)
        {
            // Registered before the signal goes out, since a directly connected view could answer
            // during the emit. The awaiter lives in the suspended coroutine's frame, so the
            // captured pointer stays valid until the resume.
            bridge->m_pending.insert(id, [this, handle](const QString &failure) {
                error = failure;
                handle.resume();
            });
            Q_EMIT bridge->scriptRequested(id, guardedScript(source));
        }
        QString await_resume() const { return error; }
    };
    Awaiter finished{this, id, source, {}};
    const QString error = co_await finished;
    if (!error.isEmpty()) {
        throw std::runtime_error("script failed: " + error.toStdString());
    }
}

// The arg() call binds only to the closing literal, so a "%1" inside the source is left alone. The
// line break after the source keeps a trailing "//" comment in it from swallowing the closing
// brace.
QString ReaderWebViewBridge::guardedScript(const QString &source)
{
    // A script that cannot even be parsed returns nothing, which counts as a failure too.
    return QStringLiteral("(function () {\ntry {\n") + source
           + QStringLiteral("\n} catch (e) {\nreturn '%1' + String((e && e.stack) || e);\n}\nreturn '%2';\n})();")
                 .arg(kScriptError, kScriptOk);
}

void ReaderWebViewBridge::scriptFinished(int requestId, const QVariant &result)
{
    const QString text = result.toString();
    QString error;
    if (text.startsWith(kScriptError)) {
        error = text.mid(kScriptError.size()).left(kMaxErrorChars);
        if (error.isEmpty()) {
            error = QStringLiteral("unknown error");
        }
    } else if (text != kScriptOk) {
        error = QStringLiteral("the script did not run");
    }
    // For an id already answered or failed, take() gives an empty function, so a late or repeated
    // answer is ignored. The entry leaves the table before the caller resumes, and scriptFailed
    // goes out before that too.
    auto done = m_pending.take(requestId);
    if (!error.isEmpty() && done && !m_disposed) {
        Q_EMIT scriptFailed(error);
    }
    if (done) {
        done(error);
    }
}

void ReaderWebViewBridge::reload()
{
    if (hasView()) {
        Q_EMIT reloadRequested();
    }
}

// The colour is stored even without a view, so bindings see it at once. A script failure is logged
// here and not passed on to the caller.
QCoro::Task<> ReaderWebViewBridge::setBackgroundColor(QColor color)
{
    m_background = color;
    Q_EMIT backgroundColorChanged();
    if (!hasView()) {
        co_return;
    }
    try {
        co_await runJavaScript(ReaderPageCalls::setBackground(color));
    } catch (const std::exception &error) {
        morvik::UnifiedLog::warn(kTag, QStringLiteral("setBackgroundColor failed: ") + QString::fromUtf8(error.what()));
    }
}

QCoro::Task<> ReaderWebViewBridge::dispose()
{
    // Set before the waiting callers resume: hasView() is then already false, so any script they
    // request next returns at once instead of waiting for an answer.
    m_disposed = true;
    m_viewAttached = false;
    // Scripts still in flight will never be answered by a view that is gone.
    failPending(QString());
    co_await m_server->close();
}

void ReaderWebViewBridge::attachView()
{
    if (!m_disposed) {
        m_viewAttached = true;
    }
}

void ReaderWebViewBridge::detachView()
{
    m_viewAttached = false;
    failPending(QString());
}

void ReaderWebViewBridge::pageLoaded()
{
    if (!m_disposed) {
        Q_EMIT ready();
    }
}

void ReaderWebViewBridge::loadFailed(const QString &description, bool isMainFrame)
{
    Q_EMIT resourceError(m_server->withoutSecret(description), isMainFrame);
}

void ReaderWebViewBridge::consoleMessage(int level, const QString &text)
{
    Q_EMIT consoleOutput(levelWord(level), m_server->withoutSecret(text));
}

// Unlike a detach, this gives waiting callers a non-empty error, so runJavaScript throws in them.
// A status outside 0 to 3 is reported as "abnormal".
void ReaderWebViewBridge::renderProcessExited(int status, int exitCode)
{
    static const QStringList words{QStringLiteral("normal"), QStringLiteral("abnormal"), QStringLiteral("crashed"),
                                   QStringLiteral("killed")};
    setRenderProcessPid(0);
    // A process that is gone will answer none of the scripts it was given.
    failPending(QStringLiteral("the page's render process ended"));
    if (!m_disposed) {
        Q_EMIT renderProcessTerminated(words.value(status, QStringLiteral("abnormal")), exitCode);
    }
}

void ReaderWebViewBridge::setRenderProcessPid(qint64 pid)
{
    if (pid != m_renderProcessPid) {
        m_renderProcessPid = pid;
        Q_EMIT renderProcessPidChanged();
    }
}

} // namespace wren
