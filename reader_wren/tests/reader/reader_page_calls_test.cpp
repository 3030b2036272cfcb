/*
 * Compares the JavaScript text made by the page call builders with exact strings, then checks
 * which book ids the book cache accepts and what it writes and reads back. The script table runs
 * the builders in its data function, so the test body has two finished strings to compare and no
 * web page is needed. The cache tests work on real files in temporary directories.
 */
#include "test_registry.h"

#include "features/reader/reader_book_cache.h"
#include "features/reader/reader_options.h"
#include "features/reader/reader_page_calls.h"

#include <QFile>
#include <QTemporaryDir>

using namespace wren;
namespace Calls = ReaderPageCalls;

class ReaderPageCallsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void scripts_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("expected");
        // The text holds double quotes and Chinese characters: the quotes must come out escaped,
        // the characters unchanged.
        PageHighlightEntry highlight{QStringLiteral("hl-1"), QStringLiteral("epubcfi(/6/4!/4/2,/1:0,/1:5)"),
                                     QStringLiteral("marker"), QStringLiteral("purple"), QStringLiteral("他说\"走\""),
                                     std::nullopt, QStringLiteral("manual")};
        QTest::newRow("begin") << Calls::beginBookBytes(5242880) << QStringLiteral("window.beginBookBytes(5242880);");
        // Bytes travel as base64 in a string literal: the two bytes "ab" become "YWI=", with one
        // padding sign.
        QTest::newRow("append") << Calls::appendBookBytes("ab") << QStringLiteral("window.appendBookBytes(\"YWI=\");");
        // An absent optional is written as null and not left out, so the arguments after it keep
        // their places.
        QTest::newRow("finish without caches")
            << Calls::finishBookBytes(morvik::OrderedJson::object(), std::nullopt, std::nullopt, std::nullopt)
            << QStringLiteral("window.finishBookBytes({}, null, null, null);");
        // The third argument is the drawing style, worked out from type and colour: a purple
        // marker is drawn as "yellow", while "purple" itself still goes along as the colour.
        QTest::newRow("add marker purple is yellow")
            << Calls::addHighlight(highlight)
            << QStringLiteral("window.addHighlight(\"hl-1\", \"epubcfi(/6/4!/4/2,/1:0,/1:5)\", \"yellow\", \"marker\", "
                              "\"purple\", \"他说\\\"走\\\"\", null, \"manual\");");
        // The row above already holds its finished script, so the shared entry can be changed here
        // without touching it.
        highlight.type = QStringLiteral("wavy");
        highlight.color = QStringLiteral("red");
        highlight.note = QStringLiteral("想法");
        QTest::newRow("load wavy red is underline")
            << Calls::loadHighlights({highlight})
            << QStringLiteral("window.loadHighlights([{\"id\":\"hl-1\",\"cfiRange\":\"epubcfi(/6/4!/4/2,/1:0,/1:5)\","
                              "\"style\":\"underline\",\"type\":\"wavy\",\"color\":\"red\",\"text\":\"他说\\\"走\\\"\","
                              "\"note\":\"想法\",\"origin\":\"manual\"}]);");
        QTest::newRow("chapter entries") << Calls::updateChapterEntries({{QStringLiteral("c1"), 2}})
                                         << QStringLiteral("window.updateChapterEntries([{\"cfi\":\"c1\",\"count\":2}]);");
        // The input tries to close the string and the call. Its quote must arrive escaped, so that
        // the whole text stays one search term.
        QTest::newRow("search cannot break out")
            << Calls::searchBook(QStringLiteral("\");alert(1);//"))
            << QStringLiteral("window.searchBook(\"\\\");alert(1);//\");");
        // JSON allows a raw U+2028, but before ES2019 it ended the line inside a JavaScript string
        // literal, so it has to be written as an escape.
        QTest::newRow("line separator escaped")
            << Calls::goToLocation(QStringLiteral("a") + QChar(0x2028) + QStringLiteral("b"))
            << QStringLiteral("window.goToLocation(\"a\\u2028b\");");
        QTest::newRow("remove") << Calls::removeHighlight(QStringLiteral("cfi"), QStringLiteral("hl-2"))
                                << QStringLiteral("window.removeHighlight(\"cfi\", \"hl-2\");");
        // Whole numbers appear without a fraction: 300, not 300.0.
        QTest::newRow("drag numbers") << Calls::updateHandleDrag(12.5, 300) << QStringLiteral("window.updateHandleDrag(12.5, 300);");
        // Negative zero must lose its sign and print as 0.
        QTest::newRow("drag end") << Calls::endHandleDrag(-0.0, 0.125) << QStringLiteral("window.endHandleDrag(0, 0.125);");
        QTest::newRow("handle") << Calls::startHandleDrag(QStringLiteral("end")) << QStringLiteral("window.startHandleDrag(\"end\");");
        QTest::newRow("next") << Calls::nextPage() << QStringLiteral("window.nextPage();");
        // The colour is written in lower case here, unlike in the options JSON, and the script
        // does nothing while the document has no root element.
        QTest::newRow("night background")
            << Calls::setBackground(ReaderSkin::byId(QStringLiteral("night")).background)
            << QStringLiteral("if (document.documentElement) document.documentElement.style.backgroundColor = \"#1c1c1e\";");
    }
    void scripts()
    {
        QFETCH(QString, script);
        QFETCH(QString, expected);
        QCOMPARE(script, expected);
    }

    void bookIdsThatBecomeFileNames_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("safe");
        QTest::newRow("timestamp") << QStringLiteral("1700000000000") << true;
        QTest::newRow("bundled") << QStringLiteral("bundled-0123456789abcdef") << true;
        QTest::newRow("climbs") << QStringLiteral("../../secret") << false;
        QTest::newRow("separator") << QStringLiteral("a/b") << false;
        QTest::newRow("hidden") << QStringLiteral(".profile") << false;
        QTest::newRow("empty") << QString() << false;
        // This id has harmless characters throughout; its length of 200 is what gets it refused.
        QTest::newRow("too long") << QString(200, QLatin1Char('a')) << false;
    }
    void bookIdsThatBecomeFileNames()
    {
        QFETCH(QString, id);
        QFETCH(bool, safe);
        QTemporaryDir dir;
        // Building a cache with a refused id must not fail by itself. The refusal shows in
        // isUsable, in a write that returns false and in a read that finds nothing, so one flag
        // serves all three checks.
        ReaderBookCache cache(dir.filePath(QStringLiteral("cache")), id);
        QCOMPARE(cache.isUsable(), safe);
        QCOMPARE(cache.writeLocations("{\"l\":1}"), safe);
        QCOMPARE(cache.readLocations().has_value(), safe);
    }

    void cacheRoundTripAndLimits()
    {
        QTemporaryDir dir;
        ReaderBookCache cache(dir.filePath(QStringLiteral("reader/cache")), QStringLiteral("42"));
        QVERIFY(!cache.readPageTable());
        // The nested reader/cache folder is not in the new temporary directory, so a successful
        // write also shows that it gets created.
        QVERIFY(cache.writePageTable("{\"type\":\"pageTable\"}"));
        QCOMPARE(*cache.readPageTable(), QStringLiteral("{\"type\":\"pageTable\"}"));
        QVERIFY(cache.pageTablePath().endsWith(QStringLiteral("/reader/cache/42_pagetable_v2.json")));
        QVERIFY(!cache.writeLocations(QByteArray()));
        // One byte more than the limit must be refused, as must the empty entry above.
        QVERIFY(!cache.writeLocations(QByteArray(ReaderBookCache::kMaxEntryBytes + 1, 'x')));
        // Both refused writes must leave no file behind, not even an empty one.
        QVERIFY(!QFile::exists(cache.locationsPath()));
    }
};

WRENLY_TEST(ReaderPageCallsTest)
#include "reader_page_calls_test.moc"
