#include "test_registry.h"

#include "core/platform/asset_bundle.h"
#include "features/reader/reader_assets.h"
#include "features/reader/reader_open_sequence.h"
#include "features/reader/reader_page_message_handler.h"
#include "features/reader/reader_web_view_bridge.h"
#include "log/unified_log.h"
#include "utils/detached_task.h"

#include <QDir>
#include <QProcess>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

Q_IMPORT_QML_PLUGIN(Wrenly_ReaderPlugin)

using namespace wren;

namespace {

void initializeWebEngine()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QtWebEngineQuick::initialize();
}
WRENLY_TEST_PRE_APP(initializeWebEngine)

// One open reader: the real page from the build tree, served by the real server
// through the real bridge, with a message handler like the reader screen's.
struct OpenReader
{
    std::unique_ptr<ReaderWebViewBridge> bridge;
    std::unique_ptr<ReaderPageMessageHandler> handler;
    std::unique_ptr<QQuickView> view;
    QList<morvik::OrderedJson> messages;

    QStringList types() const
    {
        QStringList result;
        for (const auto &message : messages) {
            result << QString::fromStdString(message.value("type", ""));
        }
        return result;
    }
    std::optional<morvik::OrderedJson> last(const char *type) const
    {
        for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
            if (it->value("type", "") == type) {
                return *it;
            }
        }
        return std::nullopt;
    }
    void send(const QString &script) { QCoro::waitFor(bridge->runJavaScript(script)); }
};

bool inkOnScreen(const QImage &image, const QColor &background)
{
    int differing = 0;
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4) {
            if (image.pixelColor(x, y).rgb() != background.rgb()) {
                ++differing;
            }
        }
    }
    return differing > 200;
}

} // namespace

class ReaderPageIntegrationTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_book;
    QString m_readerDir;

    std::unique_ptr<OpenReader> open(const ReaderOptions &options)
    {
        auto reader = std::make_unique<OpenReader>();
        reader->bridge = QCoro::waitFor(ReaderWebViewBridge::create(m_readerDir, options.skin.background));
        reader->handler = std::make_unique<ReaderPageMessageHandler>(
            QStringLiteral("42"), ReaderBookCache(m_readerDir + QStringLiteral("/cache"), QStringLiteral("42")));
        OpenReader *raw = reader.get();
        connect(raw->bridge.get(), &ReaderWebViewBridge::webMessage, raw->handler.get(), [raw](const QString &text) {
            if (auto decoded = morvik::parseJson(text.toUtf8())) {
                raw->messages.append(*decoded);
            }
            raw->handler->handleMessage(text);
        });
        connect(raw->bridge.get(), &ReaderWebViewBridge::consoleOutput, raw->bridge.get(),
                [](const QString &level, const QString &text) { qInfo("page %s: %s", qPrintable(level), qPrintable(text)); });
        bool started = false;
        connect(raw->bridge.get(), &ReaderWebViewBridge::ready, raw->bridge.get(), [this, raw, options, &started] {
            if (started) {
                return;
            }
            started = true;
            ReaderOpenRequest request{m_book, options, std::nullopt, {}};
            auto send = [raw](QString script) { return raw->bridge->runJavaScript(script); };
            morvik::runDetached(runOpenSequence(send, request,
                                                ReaderBookCache(m_readerDir + QStringLiteral("/cache"), QStringLiteral("42")),
                                                QStringLiteral("42")),
                                QStringLiteral("Test"));
        });
        reader->view = std::make_unique<QQuickView>();
        reader->view->setInitialProperties({{QStringLiteral("bridge"), QVariant::fromValue(raw->bridge.get())}});
        reader->view->setResizeMode(QQuickView::SizeRootObjectToView);
        reader->view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Wrenly/Reader/features/reader/qml/ReaderWebView.qml")));
        reader->view->resize(900, 700);
        reader->view->show();
        if (!QTest::qWaitFor([&] { return started; }, 60000)) {
            return nullptr;
        }
        return reader;
    }

private Q_SLOTS:
    void initTestCase()
    {
        morvik::UnifiedLog::configure(morvik::DataFolders::underRoot(m_dir.filePath(QStringLiteral("log"))));
        m_book = m_dir.filePath(QStringLiteral("book.epub"));
        QCOMPARE(QProcess::execute(QStringLiteral("/usr/bin/python3"),
                                   {QStringLiteral(WRENLY_FIXTURES_DIR "/make_epub.py"), m_book, QStringLiteral("4"),
                                    QStringLiteral("40")}),
                 0);
        m_readerDir = m_dir.filePath(QStringLiteral("data/reader"));
        const AssetBundle bundle(QStringLiteral(WRENLY_BUILD_ASSET_ROOT));
        QVERIFY2(bundle.filePath(QStringLiteral("assets/reader/index.html")), "the reader page is not built");
        auto prepare = ReaderAssets::prepare(bundle, m_readerDir);
        QCoro::waitFor(prepare);
    }

    void readsSearchesHighlightsAndCaches()
    {
        ReaderOptions night;
        auto reader = open(night);
        QVERIFY(reader);
        OpenReader &r = *reader;

        QTRY_VERIFY_WITH_TIMEOUT(r.types().contains(QStringLiteral("location")), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(r.types().contains(QStringLiteral("toc")), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(r.types().contains(QStringLiteral("pageTable")), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(r.types().contains(QStringLiteral("locationsSaved")), 60000);
        QCOMPARE(r.handler->toc().size(), 4);
        QCOMPARE(r.handler->toc().at(1).label, QStringLiteral("第2章"));
        QVERIFY(QFile::exists(m_readerDir + QStringLiteral("/cache/42_locations_v2.json")));
        QVERIFY(QFile::exists(m_readerDir + QStringLiteral("/cache/42_pagetable_v2.json")));

        const QImage nightShot = r.view->grabWindow();
        nightShot.save(QDir::currentPath() + QStringLiteral("/reader-night.png"));
        QVERIFY(inkOnScreen(nightShot, night.skin.background));

        const QString firstCfi = r.handler->currentCfi();
        r.send(ReaderPageCalls::nextPage());
        QTRY_VERIFY_WITH_TIMEOUT(r.handler->currentCfi() != firstCfi, 20000);

        r.send(ReaderPageCalls::searchBook(QStringLiteral("桃花源")));
        QTRY_VERIFY_WITH_TIMEOUT(r.last("searchResults").has_value(), 30000);
        const auto results = r.last("searchResults")->at("results");
        QVERIFY(!results.empty());
        QVERIFY(QString::fromStdString(results[0].value("excerpt", "")).contains(QStringLiteral("桃花源")));

        // Select a line with the mouse on the shown page.
        r.send(ReaderPageCalls::goToLocation(QString::fromStdString(results[0].value("cfi", ""))));
        QTest::qWait(1500);
        QTest::mousePress(r.view.get(), Qt::LeftButton, {}, QPoint(80, 200));
        QTest::mouseMove(r.view.get(), QPoint(300, 200));
        QTest::mouseMove(r.view.get(), QPoint(600, 200));
        QTest::mouseRelease(r.view.get(), Qt::LeftButton, {}, QPoint(600, 200));
        QTRY_VERIFY_WITH_TIMEOUT(r.handler->selection().has_value(), 15000);
        const SelectionData selection = *r.handler->selection();
        QVERIFY(selection.rect.width() > 0);
        QVERIFY(!selection.cfiRange.isEmpty());

        PageHighlightEntry highlight{QStringLiteral("hl-1"), selection.cfiRange, QStringLiteral("marker"),
                                     QStringLiteral("green"), selection.text, std::nullopt, QStringLiteral("manual")};
        r.send(ReaderPageCalls::addHighlight(highlight));
        r.send(ReaderPageCalls::clearSelection());
        r.handler->clearSelection();
        QTest::qWait(500);
        QTest::mouseClick(r.view.get(), Qt::LeftButton, {}, selection.rect.center().toPoint());
        QTRY_VERIFY_WITH_TIMEOUT(r.last("highlightClicked").has_value(), 15000);
        QCOMPARE(r.last("highlightClicked")->value("id", ""), std::string("hl-1"));

        ReaderOptions day = night.copyWith({.skin = ReaderSkin::byId(QStringLiteral("day"))});
        QCoro::waitFor(r.bridge->setBackgroundColor(day.skin.background));
        r.send(ReaderPageCalls::applyReaderOptions(day.toJsObject()));
        QTest::qWait(1500);
        const QImage dayShot = r.view->grabWindow();
        dayShot.save(QDir::currentPath() + QStringLiteral("/reader-day.png"));
        QVERIFY(inkOnScreen(dayShot, day.skin.background));
        QVERIFY(dayShot.pixelColor(5, 5).lightness() > 200);

        QCoro::waitFor(r.bridge->dispose());
    }

    void secondOpenReusesTheCaches()
    {
        auto reader = open(ReaderOptions());
        QVERIFY(reader);
        QTRY_VERIFY_WITH_TIMEOUT(reader->types().contains(QStringLiteral("location")), 60000);
        QTest::qWait(3000);
        QVERIFY2(!reader->types().contains(QStringLiteral("locationsSaved")), "locations were computed again");
        QCoro::waitFor(reader->bridge->dispose());
    }
};

WRENLY_TEST(ReaderPageIntegrationTest)
#include "reader_page_integration_test.moc"
