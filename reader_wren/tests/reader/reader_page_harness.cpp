/*
 * Prepares books and the page folder for page tests, opens a book in a web view and talks to the
 * page by scripts and messages. OpenReader::open connects bridge, handler and state before it
 * loads the view; the bridge's ready signal then starts handing over the book. Decoded page
 * messages are kept in a list before the handler sees them, and the waiting and probing methods
 * search that list. Messages arrive through the event loop, so waits go through waitUntil, which
 * keeps the loop running.
 */
#include "reader_page_harness.h"

#include "task_outcome.h"

#include "core/platform/asset_bundle.h"
#include "features/reader/reader_assets.h"
#include "features/reader/reader_open_sequence.h"
#include "features/reader/reader_page_calls.h"
#include "utils/detached_task.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QQuickItem>
#include <QTimer>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

namespace wren::testing {

void initializeWebEngine()
{
    // Qt reads this attribute while the application object is being built, so setting it later
    // would have no effect.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QtWebEngineQuick::initialize();
}

QQuickItem *findItem(QQuickItem *root, const std::function<bool(QQuickItem *)> &match)
{
    // The item itself is tried before its children and before the web view check, so the search is
    // depth first and can still return the web view item itself.
    if (match(root)) {
        return root;
    }
    // The web view's own items are QtWebEngine's, whose types UndefinedBehaviorSanitizer
    // cannot see: a call on one stops the test. Nothing of ours is inside.
    if (root->inherits("QQuickWebEngineView")) {
        return nullptr;
    }
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findItem(child, match)) {
            return found;
        }
    }
    return nullptr;
}

QQuickItem *findItem(QQuickItem *root, const QString &objectName)
{
    return findItem(root, [&](QQuickItem *item) { return item->objectName() == objectName; });
}

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    // A condition that already holds returns without running any events.
    if (done()) {
        return true;
    }
    // Runs the loop again when something else ended it early (an exit meant
    // for every running loop), until the condition holds or the time is up.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < timeoutMs) {
        // The loop and timers are made anew for each round and destroyed at its end, so no timer
        // of an earlier round can fire into a later one.
        QEventLoop loop;
        QTimer poll;
        QTimer deadline;
        deadline.setSingleShot(true);
        // The condition is polled every 5 ms and asked once more after the loop ends, and that
        // second answer counts. It is therefore called many times and has to stay true once it
        // holds.
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done()) {
                loop.quit();
            }
        });
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        poll.start(5);
        // A round gets only the time that is left: with a timeout of 1000 ms and a loop ended
        // early at 400 ms, the next deadline is 600 ms.
        deadline.start(int(timeoutMs - waited.elapsed()));
        loop.exec();
        if (done()) {
            return true;
        }
    }
    return done();
}

void prepareReaderFolder(const QString &readerDir)
{
    const AssetBundle bundle(QStringLiteral(WRENLY_BUILD_ASSET_ROOT));
    auto prepare = ReaderAssets::prepare(bundle, readerDir);
    QCoro::waitFor(prepare);
}

bool makeEpub(const QString &target, int chapters, int paragraphs, bool stored)
{
    QStringList arguments{QStringLiteral(WRENLY_FIXTURES_DIR "/make_epub.py"), target, QString::number(chapters),
                          QString::number(paragraphs), QStringLiteral("测试之书")};
    if (stored) {
        arguments << QStringLiteral("stored");
    }
    // QProcess::execute gives a negative value when the program cannot start or crashes, so
    // comparing with 0 covers those cases along with a failing script.
    return QProcess::execute(QStringLiteral("/usr/bin/python3"), arguments) == 0;
}

bool makeReaderBook(const QString &target, const QString &shape)
{
    return QProcess::execute(QStringLiteral("/usr/bin/python3"),
                             {QStringLiteral(WRENLY_READER_TESTS_DIR "/make_reader_book.py"), target, shape})
           == 0;
}

std::unique_ptr<OpenReader> OpenReader::open(const QString &bookPath, const QString &readerDir,
                                             const ReaderOptions &options, const QString &bookId,
                                             const QList<Highlight> &highlights, std::optional<QString> startCfi)
{
    auto reader = std::unique_ptr<OpenReader>(new OpenReader);
    // The lambdas below keep this plain pointer, because the unique_ptr is moved out to the caller
    // while the object stays where it is. Their connections end with the handler or bridge they
    // are bound to.
    OpenReader *raw = reader.get();
    raw->m_bridge = QCoro::waitFor(ReaderWebViewBridge::create(readerDir, options.skin.background));
    const QString cacheDir = readerDir + QStringLiteral("/cache");
    raw->m_handler = std::make_unique<ReaderPageMessageHandler>(bookId, ReaderBookCache(cacheDir, bookId));
    raw->m_handler->setTurnMode(options.turnMode);
    raw->m_state = std::make_unique<ReaderPageState>(bookId);
    raw->m_state->watch(raw->m_bridge.get(), raw->m_handler.get());
    QObject::connect(raw->m_bridge.get(), &ReaderWebViewBridge::webMessage, raw->m_handler.get(),
                     [raw](const QString &text) {
                         // The message is recorded before the handler runs, so a test that sees
                         // the handler's state change also finds the message in the list. Text
                         // that does not parse is not recorded but still reaches the handler.
                         if (auto decoded = morvik::parseJson(text.toUtf8())) {
                             raw->m_messages.append(*decoded);
                         }
                         raw->m_handler->handleMessage(text);
                     });
    QObject::connect(raw->m_bridge.get(), &ReaderWebViewBridge::ready, raw->m_bridge.get(),
                     [raw, bookPath, options, cacheDir, bookId, highlights, startCfi] {
                         // This marks that the page has loaded, even when the state declines to
                         // begin an open. The captured copies let a later ready signal hand over
                         // the same book again.
                         raw->m_started = true;
                         if (!raw->m_state->beginOpen()) {
                             return;
                         }
                         ReaderOpenRequest request{bookPath, options, startCfi, highlights};
                         auto send = [raw](QString script) { return raw->m_bridge->runJavaScript(script); };
                         // The open sequence runs detached, so this slot returns at once and the
                         // event loop stays free to carry the page's answers.
                         morvik::runDetached(raw->m_state->runOpen(runOpenSequence(
                                                 send, request, ReaderBookCache(cacheDir, bookId), bookId)),
                                             QStringLiteral("Test"));
                     });
    raw->m_view = std::make_unique<QQuickView>();
    // Initial properties have to be set before setSource, which creates the root object from them.
    raw->m_view->setInitialProperties({{QStringLiteral("bridge"), QVariant::fromValue(raw->m_bridge.get())}});
    raw->m_view->setResizeMode(QQuickView::SizeRootObjectToView);
    raw->m_view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Wrenly/Reader/features/reader/qml/ReaderWebView.qml")));
    raw->m_view->resize(900, 700);
    raw->m_view->show();
    // This waits for the page, not for the book: callers still have to wait for a message such as
    // "location". On a timeout the half-open reader is destroyed on return.
    if (!waitUntil([raw] { return raw->m_started; }, 60000)) {
        return nullptr;
    }
    return reader;
}

QStringList OpenReader::types() const
{
    QStringList result;
    for (const auto &message : m_messages) {
        result << QString::fromStdString(message.value("type", ""));
    }
    return result;
}

int OpenReader::count(const char *type) const
{
    return int(all(type).size());
}

std::optional<morvik::OrderedJson> OpenReader::last(const char *type) const
{
    // Searching from the end finds the newest message. A copy is returned, so it stays valid when
    // the list grows.
    for (auto it = m_messages.rbegin(); it != m_messages.rend(); ++it) {
        if (it->value("type", "") == type) {
            return *it;
        }
    }
    return std::nullopt;
}

QList<morvik::OrderedJson> OpenReader::all(const char *type) const
{
    QList<morvik::OrderedJson> found;
    for (const auto &message : m_messages) {
        if (message.value("type", "") == type) {
            found.append(message);
        }
    }
    return found;
}

bool OpenReader::waitForMessage(const char *type, int timeoutMs, int after)
{
    return waitUntil([this, type, after] { return count(type) > after; }, timeoutMs);
}

void OpenReader::send(const QString &script)
{
    // Waits for the call to finish. A failure only logs a warning, so a test notices it through a
    // later check.
    const auto outcome = wrenly::testing::settle(m_bridge->runJavaScript(script));
    if (!outcome.ok()) {
        qWarning("page call failed: %s", qPrintable(wrenly::testing::errorText(outcome)));
    }
}

std::optional<morvik::OrderedJson> OpenReader::probe(const QString &expression, int timeoutMs)
{
    // The id ties an answer to its question, so the late answer of a probe that timed out is not
    // taken for this one. The expression must hold no place marker such as %1, because the second
    // arg call would fill it.
    const int id = m_nextProbe++;
    // The answer comes back as a "log" message of its own tag.
    const QString script = QStringLiteral(
        "Promise.resolve().then(() => (%1)).then("
        "(value) => ({id: %2, value: value === undefined ? null : value}), (e) => ({id: %2, error: String(e)}))"
        ".then((answer) => window.tessel.postMessage(JSON.stringify("
        "{type: 'log', tag: 'WrenlyProbe', message: JSON.stringify(answer)})));")
                               .arg(expression)
                               .arg(id);
    // The expression runs inside a then callback, so a throw becomes a rejection and comes back as
    // an error. An undefined value is turned into null, since JSON.stringify would drop the key
    // that is read at the end.
    send(script);
    std::optional<morvik::OrderedJson> answer;
    waitUntil(
        [&] {
            for (const auto &message : all("log")) {
                if (message.value("tag", "") != "WrenlyProbe") {
                    continue;
                }
                // The answer is JSON inside a string of the log message, so it needs a second
                // parse.
                const auto decoded = morvik::parseJson(QByteArray::fromStdString(message.value("message", "")));
                if (decoded && decoded->value("id", 0) == id) {
                    answer = *decoded;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    // A thrown error is logged, a timeout is not, and both give nullopt. An expression whose value
    // is null gives a JSON null instead.
    if (!answer || answer->contains("error")) {
        if (answer) {
            qWarning("probe failed: %s", answer->value("error", "").c_str());
        }
        return std::nullopt;
    }
    return answer->at("value");
}

bool OpenReader::goTo(const QString &target, int timeoutMs)
{
    // Counted before sending, because the report may arrive while send is still waiting for the
    // call.
    const int before = count("location");
    send(ReaderPageCalls::goToLocation(target));
    return waitForMessage("location", timeoutMs, before);
}

void OpenReader::close()
{
    // Returns once the bridge has been disposed. The recorded messages can still be read until the
    // reader is destroyed.
    QCoro::waitFor(m_bridge->dispose());
}

} // namespace wren::testing
