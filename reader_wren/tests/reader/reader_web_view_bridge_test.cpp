/*
 * Runs the reader web view in a real window and passes messages and scripts both ways across its
 * bridge. A small HTML page in a temporary folder posts a message as it loads, writes to the
 * console and answers window.ping() with a pong. The steps build on each other: the bridge exists
 * first, the view receives it as a property, scripts get an answer only once the page is ready,
 * and dispose() ends the traffic.
 */
#include "test_registry.h"

#include "task_outcome.h"

#include "features/reader/reader_page_calls.h"
#include "features/reader/reader_web_view_bridge.h"

#include <QFile>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

// A statically linked QML plugin has to be imported by name, or the linker may leave it out and
// the module's QML would not load.
Q_IMPORT_QML_PLUGIN(Wrenly_ReaderPlugin)

using namespace wren;

namespace {

// Qt requires both calls before the application object is constructed, so they are registered as a
// hook and not made from the test.
void initializeWebEngine()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QtWebEngineQuick::initialize();
}
WRENLY_TEST_PRE_APP(initializeWebEngine)

// A page that talks like the reader page: posts as soon as it runs, before the
// web channel is connected, and answers a call with a message.
const char *kPage = R"HTML(<!doctype html><html><body>
<p>阅读页</p>
<script>
window.tessel.postMessage(JSON.stringify({type: 'log', message: 'early'}));
window.ping = function (value) { window.tessel.postMessage(JSON.stringify({type: 'pong', value: value})); };
console.error('page says hi');
</script></body></html>)HTML";

} // namespace

class ReaderWebViewBridgeTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void messagesAndScriptsCrossTheBridge()
    {
        QTemporaryDir root;
        QFile page(root.filePath(QStringLiteral("index.html")));
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write(kPage);
        page.close();

        std::unique_ptr<ReaderWebViewBridge> bridge =
            QCoro::waitFor(ReaderWebViewBridge::create(root.path(), QColor(0x1C, 0x1C, 0x1E)));
        QSignalSpy messages(bridge.get(), &ReaderWebViewBridge::webMessage);
        QSignalSpy ready(bridge.get(), &ReaderWebViewBridge::ready);
        QSignalSpy console(bridge.get(), &ReaderWebViewBridge::consoleOutput);

        QVERIFY(!bridge->hasView());
        // Had this call been queued, its pong would arrive later and break the exact message
        // counts below.
        QCoro::waitFor(bridge->runJavaScript(QStringLiteral("window.ping(0);"))); // no view yet: dropped

        QQuickView view;
        // Initial properties are applied while the root object is created, so they must be set
        // before setSource().
        view.setInitialProperties({{QStringLiteral("bridge"), QVariant::fromValue(bridge.get())}});
        view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Wrenly/Reader/features/reader/qml/ReaderWebView.qml")));
        QCOMPARE(view.status(), QQuickView::Ready);
        view.resize(800, 600);
        view.show();

        QTRY_VERIFY_WITH_TIMEOUT(ready.size() >= 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!messages.isEmpty(), 10000);
        QCOMPARE(messages.at(0).at(0).toString(), QStringLiteral("{\"type\":\"log\",\"message\":\"early\"}"));
        QTRY_VERIFY(!console.isEmpty());
        QCOMPARE(console.at(0).at(0).toString(), QStringLiteral("error"));

        QCoro::waitFor(bridge->runJavaScript(QStringLiteral("window.ping(") + ReaderPageCalls::jsValue(std::string("书")) + QStringLiteral(");")));
        QTRY_COMPARE(messages.size(), 2);
        QCOMPARE(messages.at(1).at(0).toString(), QStringLiteral("{\"type\":\"pong\",\"value\":\"书\"}"));

        // A call that throws, or that cannot even be parsed, fails its caller and tells the screen.
        QSignalSpy failures(bridge.get(), &ReaderWebViewBridge::scriptFailed);
        // The first script parses but throws when run, the second is a syntax error. settle()
        // hands back the outcome so that both failures can be checked.
        for (const char *script : {"window.noSuchCall();", "window.ping(;"}) {
            const auto outcome = wrenly::testing::settle(bridge->runJavaScript(QString::fromLatin1(script)));
            QVERIFY2(!outcome.ok(), script);
        }
        QCOMPARE(failures.size(), 2);
        QVERIFY2(failures.at(0).at(0).toString().contains(QStringLiteral("noSuchCall")),
                 qPrintable(failures.at(0).at(0).toString()));

        // What the view reports goes to the log without the server's secret.
        QSignalSpy loadErrors(bridge.get(), &ReaderWebViewBridge::resourceError);
        const QString index = bridge->indexUrl().toString();
        // The path starts with a slash, so section 0 is empty and section 1 is the first real
        // segment.
        const QString secret = bridge->indexUrl().path().section(QLatin1Char('/'), 1, 1);
        QCOMPARE(secret.size(), 32);
        bridge->loadFailed(QStringLiteral("net 404 ") + index, false);
        bridge->consoleMessage(2, QStringLiteral("failed: ") + index);
        QVERIFY(!loadErrors.at(0).at(0).toString().contains(secret));
        QVERIFY(loadErrors.at(0).at(0).toString().endsWith(QStringLiteral("/index.html")));
        QVERIFY(!console.last().at(1).toString().contains(secret));

        QCoro::waitFor(bridge->dispose());
        QCoro::waitFor(bridge->runJavaScript(QStringLiteral("window.ping(1);")));
        // A pong from the call after dispose() would need a moment to arrive; the pause makes the
        // unchanged count of 2 meaningful.
        QTest::qWait(200);
        QCOMPARE(messages.size(), 2);
    }
};

WRENLY_TEST(ReaderWebViewBridgeTest)
#include "reader_web_view_bridge_test.moc"
