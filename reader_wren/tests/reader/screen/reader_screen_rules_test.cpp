/*
 * Checks the reader's calculations and text rules by calling them directly, without a window, a
 * page or a book. Most slots are tables: a slot ending in _data supplies rows, and the slot of the
 * same name runs once for each row with the values fetched by column name. The other slots go
 * through a few cases in order, and the last follows one search model through its states, where
 * each step depends on the one before.
 */
#include "test_registry.h"

#include "features/reader/screen/link_preview_parser.h"
#include "features/reader/screen/note_timestamp.h"
#include "features/reader/screen/reader_layout.h"
#include "features/reader/screen/reader_search_model.h"
#include "features/reader/screen/selection_bubble_geometry.h"
#include "features/reader/screen/toc_entries.h"

#include <QSignalSpy>

using namespace wren;

// The preview table has a column of this type, and test columns store their values through Qt's
// meta-type system.
Q_DECLARE_METATYPE(QList<wren::PreviewBlock>)

// The reader screen's pure rules: the bubble's geometry, the margins, the
// labels, the note times, the link preview parser, the contents and the search sheet.
class ReaderScreenRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rows fit the window less 14 on either side, held between 200 and 336: 240 gives 212, 200
    // would give 172 and is raised to 200, and 1920 is cut to 336.
    void menuWidth_data()
    {
        QTest::addColumn<double>("window");
        QTest::addColumn<double>("width");
        QTest::newRow("240") << 240.0 << 212.0;
        QTest::newRow("200") << 200.0 << 200.0;
        QTest::newRow("1920") << 1920.0 << 336.0;
    }

    void menuWidth()
    {
        QFETCH(double, window);
        QFETCH(double, width);
        QCOMPARE(SelectionBubbleGeometry::menuWidth(window), width);
    }

    // In the plain rows the menu is centred on the selection: the middle is 350, so the left edge
    // is 350 - 168 = 182. The arrow offset is 350 - 182 less 6, which is 162. Above, the menu top
    // is 68 over the selection's top; below, it starts 8 under the selection's bottom, as in 40 +
    // 20 + 8 = 68.
    void bubblePlacement_data()
    {
        QTest::addColumn<QRectF>("selection");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("above");
        QTest::addColumn<double>("menuTop");
        QTest::addColumn<double>("menuLeft");
        QTest::addColumn<double>("arrowOffset");
        // Window 800 × 600, no insets: the menu is 336 wide.
        QTest::newRow("room above") << QRectF(300, 300, 100, 20) << 0 << true << 232.0 << 182.0 << 162.0;
        QTest::newRow("top of the page goes below") << QRectF(300, 40, 100, 20) << 0 << false << 68.0 << 182.0 << 162.0;
        QTest::newRow("style mode needs more room") << QRectF(300, 100, 100, 20) << 1 << false << 128.0 << 182.0 << 162.0;
        // Centring on 5 would put the menu at -163, so it stops at 14. The arrow would fall
        // outside the menu and is held at 16.
        QTest::newRow("left edge") << QRectF(0, 300, 10, 20) << 0 << true << 232.0 << 14.0 << 16.0;
        // The mirror case: the menu stops at 800 - 336 - 14 = 450, and the arrow, which would need
        // 795 - 450 - 6 = 339, is held at 308.
        QTest::newRow("right edge") << QRectF(790, 300, 10, 20) << 0 << true << 232.0 << 450.0 << 308.0;
        // Placing the menu 68 above the selection would give 522. The expected 488 shows that it
        // is also kept away from the window's lower edge.
        QTest::newRow("bottom edge") << QRectF(300, 590, 100, 20) << 0 << true << 488.0 << 182.0 << 162.0;
    }

    void bubblePlacement()
    {
        QFETCH(QRectF, selection);
        QFETCH(int, mode);
        QFETCH(bool, above);
        QFETCH(double, menuTop);
        QFETCH(double, menuLeft);
        QFETCH(double, arrowOffset);
        const SelectionBubbleLayout layout =
            SelectionBubbleGeometry::layout(800, 600, selection, 0, 0, SelectionMenuMode(mode));
        // Checked first, because the side explains the top that follows. QCOMPARE allows doubles a
        // small relative error, so the rows need not match to the last bit.
        QCOMPARE(layout.above, above);
        QCOMPARE(layout.menuTop, menuTop);
        QCOMPARE(layout.menuLeft, menuLeft);
        QCOMPARE(layout.arrowOffset, arrowOffset);
    }

    void handles()
    {
        // Each box is 38 wide and centred on its point, so 100 gives a left edge of 81. The start
        // box ends at the point, 152 + 48 = 200, while the end box begins one line height above
        // it, 200 - 30 = 170.
        QCOMPARE(SelectionBubbleGeometry::startHandleBox({100, 200}), QRectF(81, 152, 38, 48));
        QCOMPARE(SelectionBubbleGeometry::endHandleBox({100, 200}, 30), QRectF(81, 170, 38, 48));
        // Grabbed 5 px right of the centre line and 10 px down the box.
        QCOMPARE(SelectionBubbleGeometry::draggedPoint(true, {300, 400}, {24, 10}), QPointF(295, 438));
        QCOMPARE(SelectionBubbleGeometry::draggedPoint(false, {300, 400}, {24, 10}), QPointF(295, 390));
        // A width of 16 is split into five pieces of 3.2, so the first control point sits halfway
        // along the first piece at 1.6. The control points swing to either side of the middle line
        // at 2, to 0.6 and 3.4, and the line ends on it.
        const auto wave = SelectionBubbleGeometry::wavyLine(16, 4);
        QCOMPARE(wave.size(), 5);
        QCOMPARE(wave.first().control, QPointF(1.6, 0.6));
        QCOMPARE(wave.at(1).control.y(), 3.4);
        QCOMPARE(wave.last().end, QPointF(16, 2));
    }

    // The gutter is half of what the page leaves free. The focused rows fit a page 760 wide, (1200
    // - 760) / 2 = 220, and the wide row one of 1040. A window narrower than the page gives 0, not
    // a negative gutter.
    void gutterAndEdgeButtons_data()
    {
        QTest::addColumn<double>("available");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("scrolling");
        QTest::addColumn<double>("gutter");
        QTest::addColumn<bool>("buttons");
        QTest::newRow("1200 focused") << 1200.0 << 0 << false << 220.0 << true;
        QTest::newRow("both panels open") << 576.0 << 0 << false << 0.0 << false;
        // The limit itself: (856 - 760) / 2 is exactly 48 and still shows the buttons, while two
        // pixels less in the next row gives 47 and hides them.
        QTest::newRow("just 48") << 856.0 << 0 << false << 48.0 << true;
        QTest::newRow("47 is too narrow") << 854.0 << 0 << false << 47.0 << false;
        QTest::newRow("wide") << 1200.0 << 1 << false << 80.0 << true;
        // In this mode the page takes the full width, so no window is wide enough to leave a
        // gutter.
        QTest::newRow("full never") << 2400.0 << 2 << false << 0.0 << false;
        // The gutter is as wide as in the first row, so it is scrolling alone that hides the
        // buttons.
        QTest::newRow("scrolling never") << 1200.0 << 0 << true << 220.0 << false;
    }

    void gutterAndEdgeButtons()
    {
        QFETCH(double, available);
        QFETCH(int, mode);
        QFETCH(bool, scrolling);
        QFETCH(double, gutter);
        QFETCH(bool, buttons);
        const double g = ReaderLayout::desktopEdgeTurnGutter(available, ReaderLayout::maxPageWidth(DesktopReaderWidthMode(mode)));
        QCOMPARE(g, gutter);
        QCOMPARE(ReaderLayout::showEdgeButtons(g, scrolling, false), buttons);
    }

    void labels()
    {
        QCOMPARE(ReaderLayout::pageCounter(0, 0), QStringLiteral("– / –"));
        // A page number without a total is not shown, since the total may not have been counted
        // yet.
        QCOMPARE(ReaderLayout::pageCounter(3, 0), QStringLiteral("– / –"));
        QCOMPARE(ReaderLayout::pageCounter(3, 120), QStringLiteral("3 / 120"));
        // The jump-back label cuts the percentage off, so 37.5 becomes 37 and 99.9 stays 99. With
        // page 0 the page part is left out.
        QCOMPARE(ReaderLayout::jumpBackLabel(0, 0.375), QStringLiteral("返回原处 (37%)"));
        QCOMPARE(ReaderLayout::jumpBackLabel(12, 0.999), QStringLiteral("返回原处 (第 12 页 · 99%)"));
        // Rounded here, unlike the jump-back label: the same 0.375 reads 38%.
        QCOMPARE(ReaderLayout::remoteProgressLabel(0.375), QStringLiteral("其他设备已读至 38%"));
        // A chapter title of nothing but spaces counts as empty, and the book title takes its
        // place.
        QCOMPARE(ReaderLayout::runningHeader(QStringLiteral("  "), QStringLiteral("书名")), QStringLiteral("书名"));
    }

    void noteTimestamps_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("label");
        // The same moment is written out again in noteTimestamps(); the two must be changed
        // together, or the ages no longer fit their labels.
        const QDateTime now(QDate(2026, 3, 7), QTime(9, 5));
        QTest::newRow("future") << now.addSecs(30) << QStringLiteral("刚刚");
        QTest::newRow("44 s") << now.addSecs(-44) << QStringLiteral("刚刚");
        // Minutes are not simply cut off, or 50 seconds would still be zero. The switch to one
        // minute lies somewhere after 44 seconds.
        QTest::newRow("50 s is a minute") << now.addSecs(-50) << QStringLiteral("1分钟前");
        QTest::newRow("59 min") << now.addSecs(-59 * 60) << QStringLiteral("59分钟前");
        QTest::newRow("today") << QDateTime(QDate(2026, 3, 7), QTime(1, 2)) << QStringLiteral("今天 01:02");
        // Only about ten hours back, but on another calendar day, so the label gives the date. It
        // is the day that decides, not the age.
        QTest::newRow("yesterday") << QDateTime(QDate(2026, 3, 6), QTime(23, 0)) << QStringLiteral("3月6日 23:00");
        // Another year adds the year and drops the time of day.
        QTest::newRow("last year") << QDateTime(QDate(2025, 12, 31), QTime(8, 0)) << QStringLiteral("2025年12月31日");
    }

    void noteTimestamps()
    {
        QFETCH(QDateTime, time);
        QFETCH(QString, label);
        QCOMPARE(formatNoteTimestamp(time, QDateTime(QDate(2026, 3, 7), QTime(9, 5))), label);
    }

    void previewParser_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QList<PreviewBlock>>("blocks");
        const auto p = [](QString tag, QList<PreviewSpan> spans) { return PreviewBlock{tag, spans}; };
        const auto s = [](QString text, bool bold = false, bool italic = false) { return PreviewSpan{text, bold, italic}; };
        // Decoding in one pass turns "&amp;lt;" into "&lt;" and stops there. A second pass would
        // turn it into "<" and change what the text says.
        QTest::newRow("entities decoded once") << QStringLiteral("<p>a &amp;lt; b &lt; c</p>")
                                               << QList{p("p", {s("a &lt; b < c")})};
        QTest::newRow("upper case, attributes, br") << QStringLiteral("<P class=\"x\">一<br/>二</P>")
                                                    << QList{p("p", {s("一\n二")})};
        QTest::newRow("bold inside") << QStringLiteral("<p>前<b>中</b>后</p>")
                                     << QList{p("p", {s("前"), s("中", true), s("后")})};
        // Only the inner paragraph yields a block; the quote around it leaves no empty block
        // behind.
        QTest::newRow("blocks do not nest") << QStringLiteral("<blockquote><p>引</p></blockquote>")
                                            << QList{p("p", {s("引")})};
        QTest::newRow("blank blocks dropped") << QStringLiteral("<p>  </p><p>正文</p>") << QList{p("p", {s("正文")})};
        // Text outside any block is not dropped but put in front of the next block's text, in the
        // same span.
        QTest::newRow("loose text joins the next block") << QStringLiteral("开头<p>段落</p>")
                                                         << QList{p("p", {s("开头段落")})};
        // Tags the parser does not know are kept as characters, attributes included, so the reader
        // sees them as text. Only the paragraph around them is taken as markup.
        QTest::newRow("unknown tags stay literal")
            << QStringLiteral("<p><a href=\"#n\">注</a><img src=x onerror=alert(1)></p>")
            << QList{p("p", {s("<a href=\"#n\">注</a><img src=x onerror=alert(1)>")})};
        // With no known block at all, the whole input becomes a single paragraph.
        QTest::newRow("a script stays text") << QStringLiteral("<script>alert(1)</script>")
                                             << QList{p("p", {s("<script>alert(1)</script>")})};
        QTest::newRow("heading and items") << QStringLiteral("<h3>题</h3><li>一</li><li><i>二</i></li>")
                                           << QList{p("h3", {s("题")}), p("li", {s("一")}), p("li", {s("二", false, true)})};
        QTest::newRow("only empty tags") << QStringLiteral("<p></p>") << QList<PreviewBlock>{};
    }

    void previewParser()
    {
        QFETCH(QString, html);
        QFETCH(QList<PreviewBlock>, blocks);
        QCOMPARE(LinkPreviewParser::parse(html), blocks);
    }

    void contentsRows()
    {
        // The href is made from the label's length, so both chapters, with six characters each,
        // get "6.xhtml". The checks below therefore rest on labels, not on hrefs.
        const auto item = [](QString label, QList<TocItem> children = {}) {
            return TocItem{QStringLiteral("%1.xhtml").arg(label.size()), label, children};
        };
        const QList<TocItem> toc{item(QStringLiteral("第一章 复制"), {item(QStringLiteral("复制")), item(QString())}),
                                 item(QStringLiteral("第二章 分区"))};
        const QVariantList rows = TocEntries::forView(toc, QStringLiteral("第一章 复制"));
        // The tree is flattened with children right after their parent: chapter one, its two
        // entries, then chapter two. Depth counts from 0.
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows.at(1).toMap().value(QStringLiteral("depth")).toInt(), 1);
        // A short label inside the current title is current too; an empty one never.
        QVERIFY(rows.at(0).toMap().value(QStringLiteral("current")).toBool());
        QVERIFY(rows.at(1).toMap().value(QStringLiteral("current")).toBool());
        // Any title contains the empty string, so a bare containment test would mark this row as
        // current. It still gets a row, under a placeholder label.
        QVERIFY(!rows.at(2).toMap().value(QStringLiteral("current")).toBool());
        QCOMPARE(rows.at(2).toMap().value(QStringLiteral("label")).toString(), QStringLiteral("无标题章节"));
        QVERIFY(!rows.at(3).toMap().value(QStringLiteral("current")).toBool());

        // The number and the string among the subitems are skipped, while the object without an
        // href is kept, which leaves one. The label loses the spaces around it.
        const auto parsed = morvik::parseJson(QByteArray(R"({"href":"a","label":" 章 ","subitems":[3,{"label":"节"},"x"]})"));
        const TocItem fromJson = TocItem::fromJson(*parsed);
        QCOMPARE(fromJson.label, QStringLiteral("章"));
        QCOMPARE(fromJson.subitems.size(), 1);
    }

    void searchSheetState()
    {
        ReaderSearchModel model;
        QSignalSpy requests(&model, &ReaderSearchModel::searchRequested);
        // A query of only spaces asks for nothing and leaves the prompt in place.
        model.search(QStringLiteral("   "));
        QCOMPARE(requests.size(), 0);
        QCOMPARE(model.statusText(), QStringLiteral("输入关键词搜索全书内容"));
        model.search(QStringLiteral(" 共识 "));
        // The first query was trimmed, so this is the same word again, and no second request goes
        // out while the first is under way.
        model.search(QStringLiteral("共识"));
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().first().toString(), QStringLiteral("共识"));
        QCOMPARE(model.statusText(), QStringLiteral("正在遍历全书检索中..."));
        // Empty results with the search finished lead to the "not found" text, which quotes the
        // query.
        model.deliver(QStringLiteral("共识"), {}, true);
        QCOMPARE(model.statusText(), QStringLiteral("未找到包含 \"共识\" 的内容"));
        model.clear();
        QCOMPARE(model.statusText(), QStringLiteral("输入关键词搜索全书内容"));
        // Clearing also forgets the last query, so the same word is requested again instead of
        // being taken for a repeat.
        model.search(QStringLiteral("共识"));
        QCOMPARE(requests.size(), 2);
    }
};

WRENLY_TEST(ReaderScreenRulesTest)

#include "reader_screen_rules_test.moc"
