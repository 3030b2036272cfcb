/*
 * Tracks whether a book's page is loading, shown or failed, and turns trouble from the page and
 * its web view into one error for the screen. The signals are connected in watch(); beginOpen()
 * then starts an attempt and its deadline, and runOpen() awaits the opening work. The first
 * reported location lifts the deadline. Failures meet in fail(), which keeps the first one until
 * retry() resets the state and reloads the page.
 */
#include "reader_page_state.h"

#include "log/unified_log.h"
#include "reader_page_message_handler.h"
#include "reader_web_view_bridge.h"

#include <QDebug>

namespace wren {

namespace {
const QString kWebTag = QStringLiteral("ReaderWeb");
const QString kPageStateLogTag = QStringLiteral("Reader");
} // namespace

ReaderPageState::ReaderPageState(QString bookId, morvik::Clock &clock, QObject *parent)
    : QObject(parent)
    , m_bookId(std::move(bookId))
    , m_clock(clock)
{
}

ReaderPageState::~ReaderPageState() = default;

void ReaderPageState::watch(ReaderWebViewBridge *bridge, ReaderPageMessageHandler *handler, std::function<void()> reload)
{
    m_bridge = bridge;
    m_reload = std::move(reload);
    // Without a reload function of its own, the caller gets one that reloads through the bridge.
    if (!m_reload && bridge) {
        m_reload = [bridge = m_bridge] {
            if (bridge) {
                bridge->reload();
            }
        };
    }
    // The first report of a place in the book: it shows.
    connect(handler, &ReaderPageMessageHandler::locationReported, this, [this] { m_deadline.reset(); });
    connect(handler, &ReaderPageMessageHandler::pageErrorReported, this, [this](const QString &message, bool fatal) {
        // Stored before fail() runs, because fail() copies it as the detail of the error.
        m_lastPageError = message;
        Q_EMIT pageErrorChanged();
        if (fatal) {
            fail(QStringLiteral("无法打开这本书：文件已损坏或不是有效的 EPUB"));
        }
    });
    // The handler is connected by now, so its reports count even without a bridge.
    if (!bridge) {
        return;
    }
    connect(bridge, &ReaderWebViewBridge::consoleOutput, this, [](const QString &level, const QString &text) {
        if (level == QLatin1String("error")) {
            morvik::UnifiedLog::error(kWebTag, text);
        } else if (level == QLatin1String("warning")) {
            morvik::UnifiedLog::warn(kWebTag, text);
        } else {
            morvik::UnifiedLog::info(kWebTag, text);
            qDebug().noquote() << QStringLiteral("[ReaderWeb %1] %2").arg(level, text);
        }
    });
    connect(bridge, &ReaderWebViewBridge::resourceError, this, [this](const QString &description, bool isMainFrame) {
        // A missing image or style sheet is only logged; a failure of the main frame means there
        // is no page at all.
        if (!isMainFrame) {
            morvik::UnifiedLog::warn(kWebTag, QStringLiteral("resource load failed: ") + description);
            return;
        }
        morvik::UnifiedLog::error(kWebTag, QStringLiteral("main frame load failed: ") + description);
        fail(QStringLiteral("阅读页加载失败，请重试"));
    });
    connect(bridge, &ReaderWebViewBridge::scriptFailed, this, [this](const QString &error) {
        morvik::UnifiedLog::error(kWebTag, QStringLiteral("page call failed: ") + error);
        fail(QStringLiteral("阅读页出错，请重试"));
    });
    connect(bridge, &ReaderWebViewBridge::renderProcessTerminated, this, [this](const QString &status, int exitCode) {
        morvik::UnifiedLog::error(kWebTag, QStringLiteral("render process terminated: %1 (exit code %2, book=%3)")
                                               .arg(status)
                                               .arg(exitCode)
                                               .arg(m_bookId));
        fail(QStringLiteral("阅读页意外退出，请重试"));
    });
}

// Returns true once per attempt; later calls get false until retry() clears the flag, so the book
// is not sent twice and the deadline is not restarted.
bool ReaderPageState::beginOpen()
{
    if (m_bookStarted) {
        return false;
    }
    m_bookStarted = true;
    m_deadline = m_clock.createTimer();
    connect(m_deadline.get(), &morvik::Timer::timeout, this, &ReaderPageState::onDeadline);
    m_deadline->start(kOpenDeadline);
    return true;
}

void ReaderPageState::onDeadline()
{
    m_deadline.reset();
    // An error already on show stays, and no deadline line is logged on top of it.
    if (!m_error.isEmpty()) {
        return;
    }
    morvik::UnifiedLog::error(kPageStateLogTag, QStringLiteral("open deadline: book=%1 not shown in %2 s (last page error: %3)")
                                                    .arg(m_bookId)
                                                    .arg(kOpenDeadline.count() / 1000)
                                                    .arg(m_lastPageError.isEmpty() ? QStringLiteral("none") : m_lastPageError));
    fail(QStringLiteral("打开超时：这本书没能显示出来，请重试"));
}

QCoro::Task<> ReaderPageState::runOpen(QCoro::Task<> sequence)
{
    // The object may be destroyed while the sequence is suspended. The guard is checked after the
    // wait, before any member is touched.
    QPointer<ReaderPageState> self(this);
    QString failure;
    try {
        co_await std::move(sequence);
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self) {
        co_return;
    }
    if (!failure.isEmpty()) {
        morvik::UnifiedLog::error(kPageStateLogTag, QStringLiteral("open sequence failed for book=%1: %2").arg(m_bookId, failure));
        fail(failure);
        co_return;
    }
    // A failure may have arrived during the wait, and it must not be overwritten. The deadline is
    // left running here: the sequence being done does not yet mean the page has reported a
    // location.
    if (m_error.isEmpty() && m_loading) {
        m_loading = false;
        Q_EMIT changed();
    }
}

void ReaderPageState::fail(const QString &message)
{
    // The first failure wins. If the main frame fails to load and a script call then fails as
    // well, the reader keeps seeing the load error.
    if (!m_error.isEmpty()) {
        return;
    }
    m_deadline.reset();
    m_error = message;
    m_errorDetail = m_lastPageError;
    m_loading = false;
    Q_EMIT changed();
}

void ReaderPageState::retry()
{
    if (!canRetry()) {
        return;
    }
    morvik::UnifiedLog::info(kPageStateLogTag, QStringLiteral("retrying the page of book=") + m_bookId);
    // Everything is cleared before the reload, so reports from the new page meet a fresh state: an
    // empty error lets fail() work again, and the cleared flag lets beginOpen() accept the next
    // attempt.
    m_error.clear();
    m_errorDetail.clear();
    m_lastPageError.clear();
    m_loading = true;
    m_bookStarted = false;
    Q_EMIT changed();
    Q_EMIT pageErrorChanged();
    m_reload();
}

} // namespace wren
