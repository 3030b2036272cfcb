/*
 * Checks the rules behind selecting text on a PDF page: character boxes are turned into page
 * fractions measured from the top left, put in reading order, merged into line rects and matched
 * to a point. Further tests cover finding the highlight under a point, the first range of a long
 * press, and judging whether extracted text is usable. The functions are called directly with
 * small hand-made boxes and strings. Rects are compared with a tolerance, texts and indexes
 * exactly.
 */
#include "test_registry.h"
#include "pdf_test_metatypes.h"

#include "features/reader/pdf_locator.h"
#include "features/reader/pdf_text_geometry.h"

#include <cmath>
#include <limits>

using namespace wren;

Q_DECLARE_METATYPE(wren::PdfCharBox)
Q_DECLARE_METATYPE(wren::PdfPageTextHealth)

namespace {

constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN();

// Sums and quotients can differ from the literals in their last bits. 1e-9 absorbs that and stays
// far below the steps of 0.001 that decide cases in these tables.
bool sameBox(const PdfRect &a, const PdfRect &b)
{
    constexpr double eps = 1e-9;
    return std::abs(a.left - b.left) < eps && std::abs(a.top - b.top) < eps && std::abs(a.right - b.right) < eps
           && std::abs(a.bottom - b.bottom) < eps;
}

QString describe(const std::vector<PdfRect> &rects)
{
    QStringList parts;
    for (const PdfRect &r : rects) {
        parts.append(QStringLiteral("(%1,%2,%3,%4)").arg(r.left).arg(r.top).arg(r.right).arg(r.bottom));
    }
    return parts.join(u' ');
}

bool sameRects(const std::vector<PdfRect> &a, const std::vector<PdfRect> &b)
{
    // The sizes must be compared first, as std::equal with three iterators reads as many items
    // from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), sameBox);
}

// A character box of height h centred at (x + 0.005, cy), 0.01 wide.
PdfRect charAt(double x, double cy, double h = 0.01)
{
    return PdfRect{x, cy - h / 2, x + 0.01, cy + h / 2};
}

// Sets the id to report, the position text that holds the boxes, and the origin that decides
// whether it can be hit. Other fields keep their defaults.
Highlight highlightAt(const QString &id, const QString &cfiRange, HighlightOrigin origin = HighlightOrigin::manual)
{
    Highlight highlight;
    highlight.id = id;
    highlight.cfiRange = cfiRange;
    highlight.origin = origin;
    return highlight;
}

QString repeated(QChar c, int count)
{
    return QString(count, c);
}

} // namespace

class PdfTextGeometryTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void normalizesPdfBoxes_data()
    {
        QTest::addColumn<PdfCharBox>("box");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<PdfRect>("expected");

        // PDF boxes are given as left, top, right, bottom with y growing upwards, so y is flipped:
        // (800 - 700) / 800 = 0.125 and (800 - 680) / 800 = 0.15. Across, 100 / 600 is 1/6.
        QTest::newRow("inside") << PdfCharBox{100, 700, 150, 680} << 600.0 << 800.0
                                << PdfRect{1.0 / 6, 0.125, 0.25, 0.15};
        // As y grows upwards, top must be the larger number. 680 under 700 makes no box.
        QTest::newRow("top below bottom") << PdfCharBox{100, 680, 150, 700} << 600.0 << 800.0 << PdfRect{};
        QTest::newRow("no width") << PdfCharBox{100, 700, 100, 680} << 600.0 << 800.0 << PdfRect{};
        // 700 / 600 and 750 / 600 both lie past 1, so nothing of the box is left on the page.
        QTest::newRow("right of the page") << PdfCharBox{700, 700, 750, 680} << 600.0 << 800.0 << PdfRect{};
        // -60 / 600 = -0.1 and (800 - 820) / 800 = -0.025 are both clamped to 0, while the part on
        // the page stays.
        QTest::newRow("across the edge is clamped") << PdfCharBox{-60, 820, 60, 780} << 600.0 << 800.0
                                                    << PdfRect{0, 0, 0.1, 0.025};
        QTest::newRow("page without size") << PdfCharBox{100, 700, 150, 680} << 0.0 << 800.0 << PdfRect{};
        // Comparisons such as right <= left are false for NaN, so such a box would slip past a
        // plain emptiness test.
        QTest::newRow("not a number") << PdfCharBox{kNotANumber, 700, 150, 680} << 600.0 << 800.0 << PdfRect{};
        QTest::newRow("page size not a number") << PdfCharBox{100, 700, 150, 680} << 600.0 << kNotANumber << PdfRect{};
    }

    void normalizesPdfBoxes()
    {
        QFETCH(PdfCharBox, box);
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(PdfRect, expected);
        QVERIFY(sameBox(PdfTextGeometry::normalizePdfRect(box, width, height), expected));
    }

    void sortsIntoReadingOrder_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::vector<PdfRect>>("rects");
        QTest::addColumn<QString>("expectedText");
        QTest::addColumn<std::vector<PdfRect>>("expectedRects");

        const PdfRect a = charAt(0.1, 0.1);
        const PdfRect b = charAt(0.2, 0.1);
        const PdfRect c = charAt(0.1, 0.2);
        const PdfRect d = charAt(0.2, 0.2);
        // Characters and boxes pair up by index. The line feed owns the empty third box and both
        // go together, so the text and the rects stay equally long.
        QTest::newRow("line breaks dropped") << QStringLiteral("ab\ncd") << std::vector{a, b, PdfRect{}, c, d}
                                             << QStringLiteral("abcd") << std::vector{a, b, c, d};
        // Each character moves with its box: the last pair, a, has the topmost and leftmost box
        // and comes first.
        QTest::newRow("content order is not reading order")
            << QStringLiteral("dcba") << std::vector{d, c, b, a} << QStringLiteral("abcd") << std::vector{a, b, c, d};
        // Centres 0.004 apart, within max((0.01 + 0.01) * 0.35, 0.007): one line, read by left edge.
        const PdfRect low = charAt(0.1, 0.104);
        // This box is higher but further right, so sorting by height alone would wrongly give yx.
        const PdfRect high = charAt(0.2, 0.1);
        QTest::newRow("slightly shifted characters share a line")
            << QStringLiteral("xy") << std::vector{low, high} << QStringLiteral("xy") << std::vector{low, high};
        // 0.06 between the centres is well over the limit of 0.007, so the higher character is
        // read first although it comes second in the input.
        const PdfRect below = charAt(0.1, 0.16);
        QTest::newRow("0.06 apart starts a new line")
            << QStringLiteral("xy") << std::vector{below, high} << QStringLiteral("yx") << std::vector{high, below};
        // The sort must be stable, or characters stacked on one spot would be shuffled.
        QTest::newRow("equal boxes keep their order")
            << QStringLiteral("xyz") << std::vector{a, a, a} << QStringLiteral("xyz") << std::vector{a, a, a};
        // b has an all-empty box and c a box without width. Neither can be selected, so their
        // characters leave the text as well.
        QTest::newRow("missing and empty boxes dropped")
            << QStringLiteral("abc") << std::vector{a, PdfRect{}, PdfRect{0.3, 0.1, 0.3, 0.2}} << QStringLiteral("a")
            << std::vector{a};
        // Extra characters have no box to pair with and are cut instead of being read past the end
        // of the list.
        QTest::newRow("text longer than the boxes") << QStringLiteral("abc") << std::vector{a}
                                                    << QStringLiteral("a") << std::vector{a};
        // Both boxes are good here, so line breaks are dropped for the character itself and not
        // just for an empty box.
        QTest::newRow("nothing left") << QStringLiteral("\r\n") << std::vector{a, b} << QString()
                                      << std::vector<PdfRect>{};
        // A subscript below the line joins the line before it, not a line of its own.
        const PdfRect sub = charAt(0.3, 0.105, 0.006);
        // The subscript is 0.005 below its line, within max((0.01 + 0.006) * 0.35, 0.007) = 0.007.
        // This box is 0.035 below the subscript and starts a new line.
        const PdfRect next = charAt(0.1, 0.14);
        QTest::newRow("subscript stays in its line")
            << QStringLiteral("abzn") << std::vector{a, b, sub, next} << QStringLiteral("abzn")
            << std::vector{a, b, sub, next};
    }

    void sortsIntoReadingOrder()
    {
        QFETCH(QString, text);
        QFETCH(std::vector<PdfRect>, rects);
        QFETCH(QString, expectedText);
        QFETCH(std::vector<PdfRect>, expectedRects);
        // The rects come first in the result and the text second, the reverse of the argument
        // order.
        const auto [sortedRects, sortedText] = PdfTextGeometry::sortInReadingOrder(text, rects);
        QCOMPARE(sortedText, expectedText);
        QVERIFY2(sameRects(sortedRects, expectedRects), qPrintable(describe(sortedRects)));
    }

    void mergesCharactersIntoLines_data()
    {
        QTest::addColumn<std::vector<PdfRect>>("rects");
        QTest::addColumn<std::vector<PdfRect>>("lines");

        // The boxes span 0.095 to 0.105 and 0.104 to 0.114 in height. Overlapping by 0.001 isn't
        // enough to make them one line.
        QTest::newRow("0.009 apart stays apart")
            << std::vector{charAt(0.1, 0.1), charAt(0.12, 0.109)}
            << std::vector{charAt(0.1, 0.1), charAt(0.12, 0.109)};
        // The merged rect is the union: from the top of the first, 0.095, to the bottom of the
        // second, 0.112. The gap of 0.01 across doesn't part them.
        QTest::newRow("0.007 apart merges") << std::vector{charAt(0.1, 0.1), charAt(0.12, 0.107)}
                                            << std::vector{PdfRect{0.1, 0.095, 0.13, 0.112}};
        // Same centre, but 0.05 left of the line's start: the next line of a wrapped paragraph.
        QTest::newRow("wrapped line") << std::vector{charAt(0.2, 0.1), charAt(0.21, 0.1), charAt(0.15, 0.1)}
                                      << std::vector{PdfRect{0.2, 0.095, 0.22, 0.105}, charAt(0.15, 0.1)};
        // The third box has its left edge past its right. Joined into a line, such a box would
        // distort the union, so it is dropped first.
        QTest::newRow("degenerate dropped") << std::vector{PdfRect{}, charAt(0.1, 0.1), PdfRect{0.5, 0.5, 0.4, 0.6}}
                                            << std::vector{charAt(0.1, 0.1)};
        QTest::newRow("nothing") << std::vector<PdfRect>{PdfRect{}} << std::vector<PdfRect>{};
    }

    void mergesCharactersIntoLines()
    {
        QFETCH(std::vector<PdfRect>, rects);
        QFETCH(std::vector<PdfRect>, lines);
        const auto merged = PdfTextGeometry::mergeCharRectsIntoLines(rects);
        QVERIFY2(sameRects(merged, lines), qPrintable(describe(merged)));
    }

    void hitsCharacters_data()
    {
        QTest::addColumn<std::vector<PdfRect>>("rects");
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<double>("maxDistance");
        QTest::addColumn<std::optional<int>>("expected");

        const PdfRect box{0.1, 0.1, 0.2, 0.2};
        const PdfRect far{0.8, 0.8, 0.9, 0.9};
        // The result is an index into the list as given, so the far box in front makes it 1.
        QTest::newRow("inside") << std::vector{far, box} << QPointF(0.15, 0.15) << 0.055 << std::optional(1);
        // The point is 0.06 from the right edge at 0.2. That is too far for 0.055, while the next
        // row allows 0.12 and hits.
        QTest::newRow("0.06 away, default distance") << std::vector{box} << QPointF(0.26, 0.15) << 0.055
                                                     << std::optional<int>();
        QTest::newRow("0.06 away, handle distance") << std::vector{box} << QPointF(0.26, 0.15) << 0.12
                                                    << std::optional(0);
        // The right edge doesn't belong to the box, but the distance to it is 0, so the search for
        // the nearest box still finds it.
        QTest::newRow("on the right edge: outside, no gap")
            << std::vector{box} << QPointF(0.2, 0.15) << 0.055 << std::optional(0);
        // Both boxes are at distance 0. The second holds the point, because its left edge belongs
        // to it, and so it wins over the earlier index.
        QTest::newRow("a box holding the point beats a touching one")
            << std::vector{box, PdfRect{0.2, 0.1, 0.3, 0.2}} << QPointF(0.2, 0.15) << 0.055 << std::optional(1);
        // Each box is 0.05 away, so the tie goes to the lower index.
        QTest::newRow("equally near: the earlier one")
            << std::vector{PdfRect{0.1, 0.1, 0.2, 0.2}, PdfRect{0.3, 0.1, 0.4, 0.2}} << QPointF(0.25, 0.15) << 0.055
            << std::optional(0);
        // The point lies right on the box without width, and still there is no hit.
        QTest::newRow("degenerate boxes never hit")
            << std::vector{PdfRect{}, PdfRect{0.1, 0.1, 0.1, 0.2}} << QPointF(0.1, 0.15) << 0.055
            << std::optional<int>();
    }

    void hitsCharacters()
    {
        QFETCH(std::vector<PdfRect>, rects);
        QFETCH(QPointF, point);
        QFETCH(double, maxDistance);
        QFETCH(std::optional<int>, expected);
        QCOMPARE(PdfTextGeometry::hitTestCharIndex(rects, point, maxDistance), expected);
    }

    void hitsTheLatestHighlight()
    {
        const QString box = QStringLiteral("pdf:p=2&r=0.1000,0.1000,0.5000,0.2000");
        const QList<Highlight> highlights{
            highlightAt(QStringLiteral("older"), box),
            highlightAt(QStringLiteral("newer"), box),
            highlightAt(QStringLiteral("thought"), QStringLiteral("pdf:p=2"), HighlightOrigin::chapter),
            highlightAt(QStringLiteral("thought with box"), box, HighlightOrigin::chapter),
            highlightAt(QStringLiteral("page form"), QStringLiteral("pdf:p=2")),
        };
        // Turns no hit into an empty string, which none of the ids above equals, so each check can
        // be a plain comparison.
        const auto id = [&highlights](QPointF point) {
            const auto hit = PdfTextGeometry::hitTestHighlight(highlights, point);
            return hit ? hit->id : QString();
        };
        // The chapter highlight with a box comes after "newer" and covers this point, yet it is
        // passed over. Among the rest the later one in the list wins. The page form has no rects
        // to hit.
        QCOMPARE(id(QPointF(0.3, 0.15)), QStringLiteral("newer"));
        // Within the 0.008 margin around the box, not beyond it.
        QCOMPARE(id(QPointF(0.095, 0.205)), QStringLiteral("newer"));
        QCOMPARE(id(QPointF(0.09, 0.15)), QString());
        // 0.508 is the right edge plus the whole margin. The far edge of the widened box is
        // outside, just as for character boxes.
        QCOMPARE(id(QPointF(0.508, 0.15)), QString());
        QCOMPARE(id(QPointF(0.7, 0.7)), QString());
    }

    void expandsALongPress_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");

        // The sentence marks stand at indexes 6 and 15, and the length is 16. The expected ranges
        // below follow from these.
        const QString poem = QStringLiteral("今天天气很好。我们去公园散步吧！");
        // Going back stops at 7, right after the mark, and going on stops at 14, right before the
        // next. The end index is part of the range.
        QTest::newRow("between sentence marks") << poem << 10 << 7 << 14;
        // 99 is pulled to the last index, 15, and six back from there is 9. In the next row -4 is
        // pulled to 0.
        QTest::newRow("past the end") << poem << 99 << 9 << 15;
        QTest::newRow("before the start") << poem << -4 << 0 << 5;
        // The mark under the finger doesn't stop the search, so the range takes in both
        // neighbouring sentences: six back to 0 and on to 14.
        QTest::newRow("on a sentence mark") << poem << 6 << 0 << 14;
        // Without marks the reach alone sets the range: 15 - 6 = 9 and 15 + 12 = 27.
        QTest::newRow("no marks: 6 back, 12 on") << repeated(u'字', 30) << 15 << 9 << 27;
        // The full stop is at 3, so the range starts at 4 with the blank after it. 8 + 12 runs
        // past the text, so it ends at the last index, 13.
        QTest::newRow("latin full stop") << QStringLiteral("One. Two three") << 8 << 4 << 13;
        // As the end is included, 0 and 0 doesn't show by itself that there was no text; a caller
        // has to look at the text.
        QTest::newRow("empty") << QString() << 3 << 0 << 0;
    }

    void expandsALongPress()
    {
        QFETCH(QString, text);
        QFETCH(int, index);
        QFETCH(int, start);
        QFETCH(int, end);
        QCOMPARE(PdfTextGeometry::expandInitialSelection(text, index), std::make_pair(start, end));
    }

    void judgesPageText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<PdfPageTextHealth>("health");

        // 30 ideographs without punctuation: enough for the checks on symbols between ideographs
        // to apply in the rows that add to it.
        const QString prose = QStringLiteral("春眠不觉晓处处闻啼鸟夜来风雨声花落知多少白日依山尽黄河入海流");
        QTest::newRow("empty") << QString() << PdfPageTextHealth::noTextLayer;
        // The ideographic space and the byte order mark count as blank too, so the page is treated
        // as having no text.
        QTest::newRow("blanks only") << QStringLiteral(" \n\u3000\uFEFF") << PdfPageTextHealth::noTextLayer;
        QTest::newRow("prose") << QStringLiteral("春眠不觉晓，处处闻啼鸟。") << PdfPageTextHealth::ok;
        // In a short text two bad characters are let pass and the third, in the next row, tips it.
        QTest::newRow("19 units, 2 replacement characters")
            << repeated(u'a', 17) + QStringLiteral("\uFFFD\uFFFD") << PdfPageTextHealth::ok;
        QTest::newRow("19 units, 3 replacement characters")
            << repeated(u'a', 16) + QStringLiteral("\uFFFD\uFFFD\uFFFD") << PdfPageTextHealth::brokenEncoding;
        // A longer text is judged by share: one bad character in 60 is enough here, though two in
        // 19 were not.
        QTest::newRow("1 in 60") << repeated(u'a', 59) + QStringLiteral("\uFFFD") << PdfPageTextHealth::brokenEncoding;
        QTest::newRow("control characters count, tabs do not")
            << QStringLiteral("a\u0001b\u0002c\u0003d") << PdfPageTextHealth::brokenEncoding;
        QTest::newRow("tabs and line feeds") << QStringLiteral("a\tb\nc\rd\te\tf") << PdfPageTextHealth::ok;
        QString garbled = prose;
        for (int i = 0; i < 5; ++i) {
            garbled += QStringLiteral("字$");
        }
        QTest::newRow("symbols glued to ideographs") << garbled + u'，' << PdfPageTextHealth::brokenEncoding;
        QString punctuated = prose;
        for (int i = 0; i < 10; ++i) {
            punctuated += QStringLiteral("字$");
        }
        // Ten pairs were added here against five above, yet the page passes: the forty full stops
        // show real punctuation, against which the glued symbols are weighed.
        QTest::newRow("as many glued symbols among much punctuation") << punctuated + repeated(u'。', 40)
                                                                     << PdfPageTextHealth::ok;
        // The same five pairs as in the garbled row, but without the prose there are too few
        // ideographs to judge by.
        QTest::newRow("fewer than 20 ideographs") << QStringLiteral("字$字$字$字$字$") << PdfPageTextHealth::ok;
        // The symbols stand in pairs parted by blanks, mostly away from ideographs, so runs of
        // symbols are a sign of their own.
        QTest::newRow("runs of symbols") << prose + QStringLiteral("$$ ## %& #$ &&") << PdfPageTextHealth::brokenEncoding;
    }

    void judgesPageText()
    {
        QFETCH(QString, text);
        QFETCH(PdfPageTextHealth, health);
        QCOMPARE(PdfTextGeometry::evaluatePageTextHealth(text), health);
    }

    void spotsABrokenCharacterMap_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("broken");
        // A percent sign between ideographs would count, but three characters are too few. The
        // next row adds one and turns the verdict.
        QTest::newRow("shorter than 4") << QStringLiteral("中%文") << false;
        QTest::newRow("ideograph, percent, ideographs") << QStringLiteral("中%文字") << true;
        // Two marks in a row give the text away in the next row, but not here, where no ideograph
        // is present.
        QTest::newRow("hashes without ideographs") << QStringLiteral("##ab") << false;
        QTest::newRow("two marks in a row") << QStringLiteral("中文!!") << true;
        // Full-width punctuation next to ideographs is normal writing and must not count as a
        // stray symbol.
        QTest::newRow("ordinary Chinese") << QStringLiteral("中文，字。") << false;
        // The blanks around the percent sign part it from the ideographs, so it reads as ordinary
        // use.
        QTest::newRow("symbol not between ideographs") << QStringLiteral("中文 % 字") << false;
    }

    void spotsABrokenCharacterMap()
    {
        QFETCH(QString, text);
        QFETCH(bool, broken);
        QCOMPARE(PdfTextGeometry::looksLikeBrokenCmap(text), broken);
    }
};

WRENLY_TEST(PdfTextGeometryTest)
#include "pdf_text_geometry_test.moc"
