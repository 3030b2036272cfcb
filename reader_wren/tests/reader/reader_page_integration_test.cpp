#include "test_registry.h"

#include "features/reader/reader_page_calls.h"
#include "log/unified_log.h"
#include "reader_page_harness.h"

#include <QDir>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Wrenly_ReaderPlugin)

using namespace wren;

namespace {

void initializeWebEngine()
{
    wren::testing::initializeWebEngine();
}
WRENLY_TEST_PRE_APP(initializeWebEngine)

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

    std::unique_ptr<wren::testing::OpenReader> open(const ReaderOptions &options)
    {
        return wren::testing::OpenReader::open(m_book, m_readerDir, options, QStringLiteral("42"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        morvik::UnifiedLog::configure(morvik::DataFolders::underRoot(m_dir.filePath(QStringLiteral("log"))));
        m_book = m_dir.filePath(QStringLiteral("book.epub"));
        QVERIFY(wren::testing::makeEpub(m_book, 4, 40));
        m_readerDir = m_dir.filePath(QStringLiteral("data/reader"));
        wren::testing::prepareReaderFolder(m_readerDir);
        QVERIFY2(QFile::exists(m_readerDir + QStringLiteral("/index.html")), "the reader page is not built");
    }

    void readsSearchesHighlightsAndCaches()
    {
        ReaderOptions night;
        auto reader = open(night);
        QVERIFY(reader);
        wren::testing::OpenReader &r = *reader;

        QTRY_VERIFY_WITH_TIMEOUT(r.types().contains(QStringLiteral("location")), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(r.types().contains(QStringLiteral("toc")), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(r.types().contains(QStringLiteral("pageTable")), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(r.types().contains(QStringLiteral("locationsSaved")), 60000);
        QCOMPARE(r.handler().toc().size(), 4);
        QCOMPARE(r.handler().toc().at(1).label, QStringLiteral("第2章"));
        QVERIFY(QFile::exists(m_readerDir + QStringLiteral("/cache/42_locations_v2.json")));
        QVERIFY(QFile::exists(m_readerDir + QStringLiteral("/cache/42_pagetable_v2.json")));

        const QImage nightShot = r.view().grabWindow();
        nightShot.save(QDir::currentPath() + QStringLiteral("/reader-night.png"));
        QVERIFY(inkOnScreen(nightShot, night.skin.background));

        const QString firstCfi = r.handler().currentCfi();
        r.send(ReaderPageCalls::nextPage());
        QTRY_VERIFY_WITH_TIMEOUT(r.handler().currentCfi() != firstCfi, 20000);

        r.send(ReaderPageCalls::searchBook(QStringLiteral("桃花源")));
        QTRY_VERIFY_WITH_TIMEOUT(r.last("searchResults").has_value(), 30000);
        const auto results = r.last("searchResults")->at("results");
        QVERIFY(!results.empty());
        QVERIFY(QString::fromStdString(results[0].value("excerpt", "")).contains(QStringLiteral("桃花源")));

        // Select a line with the mouse on the shown page.
        r.send(ReaderPageCalls::goToLocation(QString::fromStdString(results[0].value("cfi", ""))));
        QTest::qWait(1500);
        QTest::mousePress(&r.view(), Qt::LeftButton, {}, QPoint(80, 200));
        QTest::mouseMove(&r.view(), QPoint(300, 200));
        QTest::mouseMove(&r.view(), QPoint(600, 200));
        QTest::mouseRelease(&r.view(), Qt::LeftButton, {}, QPoint(600, 200));
        QTRY_VERIFY_WITH_TIMEOUT(r.handler().selection().has_value(), 15000);
        const SelectionData selection = *r.handler().selection();
        QVERIFY(selection.rect.width() > 0);
        QVERIFY(!selection.cfiRange.isEmpty());

        PageHighlightEntry highlight{QStringLiteral("hl-1"), selection.cfiRange, QStringLiteral("marker"),
                                     QStringLiteral("green"), selection.text, std::nullopt, QStringLiteral("manual")};
        r.send(ReaderPageCalls::addHighlight(highlight));
        r.send(ReaderPageCalls::clearSelection());
        r.handler().clearSelection();
        QTest::qWait(500);
        QTest::mouseClick(&r.view(), Qt::LeftButton, {}, selection.rect.center().toPoint());
        QTRY_VERIFY_WITH_TIMEOUT(r.last("highlightClicked").has_value(), 15000);
        QCOMPARE(r.last("highlightClicked")->value("id", ""), std::string("hl-1"));

        ReaderOptions day = night.copyWith({.skin = ReaderSkin::byId(QStringLiteral("day"))});
        QCoro::waitFor(r.bridge().setBackgroundColor(day.skin.background));
        r.send(ReaderPageCalls::applyReaderOptions(day.toJsObject()));
        QTest::qWait(1500);
        const QImage dayShot = r.view().grabWindow();
        dayShot.save(QDir::currentPath() + QStringLiteral("/reader-day.png"));
        QVERIFY(inkOnScreen(dayShot, day.skin.background));
        QVERIFY(dayShot.pixelColor(5, 5).lightness() > 200);

        r.close();
    }

    void secondOpenReusesTheCaches()
    {
        auto reader = open(ReaderOptions());
        QVERIFY(reader);
        QTRY_VERIFY_WITH_TIMEOUT(reader->types().contains(QStringLiteral("location")), 60000);
        QTest::qWait(3000);
        QVERIFY2(!reader->types().contains(QStringLiteral("locationsSaved")), "locations were computed again");
        reader->close();
    }
};

WRENLY_TEST(ReaderPageIntegrationTest)
#include "reader_page_integration_test.moc"
