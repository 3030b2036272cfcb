/*
 * Checks the PDF text search at two levels: extractMatchesFromText on one page's text, and the
 * search coroutine over a FakePdfDocument. searchAll runs a search to its end and keeps what the
 * callback was given, and the document's textLoads shows which pages were read. Reports are
 * cumulative, so their sizes grow as hits come in. Results number pages from 1, while the fake
 * document counts them from 0.
 */
#include "test_registry.h"

#include "fake_pdf_document.h"

#include "features/reader/pdf_text_search_service.h"

#include <QCoro/QCoroTask>
#include <QTimer>

#include <memory>
#include <set>

using namespace wren;
using namespace wren::testing;

// Lets a list of results be a data column: QTest stores and fetches cells by their meta type.
Q_DECLARE_METATYPE(QList<wren::SearchMatchResult>)

namespace {

// Builds an expected result from a page number counted from 1: hit(2, "ab") has the position
// "pdf:p=2" and the excerpt "第 2 页 · ab". The excerpt is appended after arg() has run, so a
// percent sign in it stays as it is.
SearchMatchResult hit(int page, const QString &excerpt)
{
    return SearchMatchResult{QStringLiteral("pdf:p=%1").arg(page), QStringLiteral("第 %1 页 · ").arg(page) + excerpt};
}

struct Run
{
    // Kept beside the reports so that textLoads can be read afterwards, even when the caller
    // passed a temporary document.
    std::shared_ptr<FakePdfDocument> document;
    std::vector<QList<SearchMatchResult>> reports;
};

Run searchAll(std::shared_ptr<FakePdfDocument> document, const QString &query,
              std::function<bool()> isCancelled = [] { return false; })
{
    Run run{document, {}};
    // The callback holds a reference to the local run, which is valid because waitFor returns only
    // once the search has ended.
    QCoro::waitFor(PdfTextSearchService::search(
        document, std::move(isCancelled),
        [&run](const QList<SearchMatchResult> &found) { run.reports.push_back(found); }, query));
    return run;
}

std::vector<qsizetype> sizesOf(const Run &run)
{
    std::vector<qsizetype> sizes;
    for (const auto &report : run.reports) {
        sizes.push_back(report.size());
    }
    return sizes;
}

std::shared_ptr<FakePdfDocument> documentOf(std::vector<QString> texts)
{
    // The page count is taken from texts before the next line moves the vector away.
    auto document = std::make_shared<FakePdfDocument>(QStringLiteral("/books/a.pdf"), int(texts.size()));
    document->texts = std::move(texts);
    return document;
}

} // namespace

class PdfTextSearchTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void excerpts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<SearchMatchResult>>("hits");

        // Hit at index 10 of 40 units with a 2-unit query: from the start, 24 units past it.
        const QString forty = QStringLiteral("0123456789ab%1").arg(QString(28, u'x'));
        // The hit ends at 12, so the excerpt ends at 36 and the last four letters become an
        // ellipsis. There are fewer than 24 units before the hit, so no ellipsis stands in front.
        QTest::newRow("near the start") << forty << QStringLiteral("ab")
                                        << QList{hit(2, QStringLiteral("0123456789ab") + QString(24, u'x') + u'…')};
        // Both hits frame the whole text, so two equal results are expected: duplicates are not
        // merged.
        QTest::newRow("case as the page has it")
            << QStringLiteral("hello and HELLO") << QStringLiteral("Hello")
            << QList{hit(2, QStringLiteral("hello and HELLO")), hit(2, QStringLiteral("hello and HELLO"))};
        // The line break and the blanks after it count as one blank, both for matching and in the
        // excerpt.
        QTest::newRow("phrase across a line break") << QStringLiteral("foo\n   bar") << QStringLiteral("foo bar")
                                                    << QList{hit(2, QStringLiteral("foo bar"))};
        // Ten letters hold five separate hits, but a page gives at most three.
        QTest::newRow("three hits a page, never overlapping")
            << QStringLiteral("aaaaaaaaaa") << QStringLiteral("aa")
            << QList{hit(2, QStringLiteral("aaaaaaaaaa")), hit(2, QStringLiteral("aaaaaaaaaa")),
                     hit(2, QStringLiteral("aaaaaaaaaa"))};
        QTest::newRow("excerpt trimmed") << QStringLiteral("  ab  ") << QStringLiteral("ab")
                                         << QList{hit(2, QStringLiteral("ab"))};
        // Lower-casing İ (U+0130) yields two code units; the excerpt must still frame the hit.
        const QString dotted = QString(30, QChar(0x130)) + QStringLiteral("needle") + QString(30, QChar(0x130));
        // In lower case the needle would start at 60 instead of 30. An index found there and used
        // on the page's own text would cut the wrong piece.
        QTest::newRow("letters that grow when lower-cased")
            << dotted << QStringLiteral("NEEDLE")
            << QList{hit(2, QStringLiteral("…") + QString(24, QChar(0x130)) + QStringLiteral("needle")
                                + QString(24, QChar(0x130)) + QStringLiteral("…"))};
        // 𝐀 (two code units) straddles the excerpt's start: it is kept whole.
        const QString astral = QStringLiteral("\U0001D400") + QString(23, u'y') + QStringLiteral("zz");
        // The hit is at index 26, so 24 units back is index 2, the second half of the pair. The
        // start moves back to 1, which leaves 25 units before the hit.
        QTest::newRow("character outside the BMP at the edge")
            << QStringLiteral("q") + astral << QStringLiteral("zz") << QList{hit(2, QStringLiteral("…") + astral)};
        QTest::newRow("no hit") << QStringLiteral("abc") << QStringLiteral("abd") << QList<SearchMatchResult>{};
        // An empty string is found at any position of a text, so it needs its own answer: no hits.
        QTest::newRow("empty query") << QStringLiteral("abc") << QString() << QList<SearchMatchResult>{};
    }

    void excerpts()
    {
        QFETCH(QString, text);
        QFETCH(QString, query);
        QFETCH(QList<SearchMatchResult>, hits);
        const auto found = PdfTextSearchService::extractMatchesFromText(text, query, 2);
        QStringList excerpts;
        for (const auto &match : found) {
            excerpts.append(match.excerpt);
        }
        // The message lists the excerpts found, since a plain comparison of two lists of results
        // would not show their text.
        QVERIFY2(found == hits, qPrintable(excerpts.join(QStringLiteral(" | "))));
    }

    void blankQueryReportsOnceAndLoadsNothing()
    {
        // The ideographic space U+3000 counts as blank too, so nothing is left of this query after
        // trimming.
        const Run run = searchAll(documentOf({QStringLiteral("a"), QStringLiteral("b")}), QStringLiteral(" \u3000 "));
        QCOMPARE(sizesOf(run), std::vector<qsizetype>{0});
        QVERIFY(run.document->textLoads.empty());
    }

    void reportsAfterEachPageWithHits()
    {
        auto document = documentOf({QStringLiteral("nothing"), QStringLiteral("word word word word word"),
                                    QStringLiteral("none"), QString()});
        // Counted from 0, so this is the page with the text "none".
        document->failingPages = {2};
        const Run run = searchAll(document, QStringLiteral("  word "));
        // The five words of the second page are cut to three. The later pages add nothing, so the
        // second 3 is the closing report, which repeats the total.
        QCOMPARE(sizesOf(run), (std::vector<qsizetype>{3, 3}));
        QCOMPARE(run.reports.front()[0].cfi, QStringLiteral("pdf:p=2"));
        // The page that failed to load did not stop the search.
        QCOMPARE(document->textLoads, (std::vector<int>{0, 1, 2, 3}));
    }

    void stopsOnceTheLimitIsPassed()
    {
        auto document = documentOf(std::vector<QString>(100, QStringLiteral("x x x x")));
        const Run run = searchAll(document, QStringLiteral("x"));
        std::vector<qsizetype> expected;
        // 66 pages give 198 hits and the search goes on; the 67th brings 201 and ends it. The last
        // page's hits are kept whole, and no closing report follows.
        for (qsizetype total = 3; total <= 201; total += 3) {
            expected.push_back(total);
        }
        QCOMPARE(sizesOf(run), expected);
        QCOMPARE(document->textLoads.size(), std::size_t(67));
        QCOMPARE(run.reports.back().back().cfi, QStringLiteral("pdf:p=67"));
    }

    void stopsWhenCancelledWithoutAnotherReport()
    {
        auto document = documentOf(std::vector<QString>(20, QStringLiteral("hit")));
        // Page 4 has index 3 here. Once set, the flag stays set.
        bool cancelled = false;
        // The query changes while page 4 is being loaded.
        document->onTextLoad = [&cancelled](int page) { cancelled = cancelled || page == 3; };
        const Run run = searchAll(document, QStringLiteral("hit"), [&cancelled] { return cancelled; });
        // Page 4 was loaded and holds a hit, yet there is no report of size 4: cancellation is
        // looked at again between the load and the report. The closing report is left out as well.
        QCOMPARE(sizesOf(run), (std::vector<qsizetype>{1, 2, 3}));
        QCOMPARE(document->textLoads, (std::vector<int>{0, 1, 2, 3}));

        // Cancelled from the start, the search reads no page and makes no report, unlike a blank
        // query, which reports once.
        const Run never = searchAll(documentOf({QStringLiteral("hit")}), QStringLiteral("hit"), [] { return true; });
        QVERIFY(never.reports.empty());
        QVERIFY(never.document->textLoads.empty());
    }

    // Page loads of the fake finish at once, so only the search's own yields
    // let the event loop run: after pages 10 and 20 of 25.
    void yieldsToTheEventLoopEveryTenPages()
    {
        auto document = documentOf(std::vector<QString>(25, QStringLiteral("text")));
        // A set, because the timer can fire more than once during the same yield.
        std::set<std::size_t> seen;
        bool finished = false;
        QTimer probe;
        probe.setInterval(0);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            // Nothing matches the query, so the first report is the closing one. Without this
            // check, a timer event after it would add 25 to the set.
            if (!finished) {
                seen.insert(document->textLoads.size());
            }
        });
        probe.start();
        QCoro::waitFor(PdfTextSearchService::search(
            document, [] { return false; }, [&finished](const QList<SearchMatchResult> &) { finished = true; },
            QStringLiteral("absent")));
        QCOMPARE(seen, (std::set<std::size_t>{10, 20}));
        QCOMPARE(document->textLoads.size(), std::size_t(25));
    }
};

WRENLY_TEST(PdfTextSearchTest)
#include "pdf_text_search_test.moc"
