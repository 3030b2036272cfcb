/*
 * Checks the notebook's reading trail at two levels: a table of rows turns single stored
 * activities into card texts and tap actions, and two further tests drive a whole view model
 * against a fixture. There the fixture supplies the clock, settings, sessions and library; a test
 * puts data in, connects services and library, waits for load() and then reads the results. Data
 * added after a load is expected to show after the next one, so the order of adding and loading is
 * part of what is tested.
 */
#include "test_registry.h"

#include "notebook_ui_fixture.h"

#include "features/notebook/screens/reading_trail_view_model.h"

#include <QSignalSpy>
#include <QTest>

using namespace wren;
using namespace wren::testing;


namespace {

const QDateTime kNow(QDate(2026, 3, 4), QTime(20, 0));

// The one book the activity rows can find. Its title differs from the one stored in the activity,
// so a headline with 《存的书名》 shows that the activity's own title is used.
Book shelfBook()
{
    Book book = storedBook(QStringLiteral("b1"), kNow);
    book.title = QStringLiteral("架上书名");
    Highlight highlight = makeHighlight(QStringLiteral("h1"), HighlightOrigin::manual, kNow);
    highlight.percentage = 0.1234;
    book.highlights = {highlight};
    return book;
}

} // namespace

class ReadingTrailTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The action and locator columns tell where a tap on the card leads; an empty locator stands
    // for none.
    void cardsFromActivities_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("bookId");
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("headline");
        QTest::addColumn<QString>("subline");
        QTest::addColumn<QString>("footer");
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("locator");

        QTest::newRow("book added with author")
            << "book_added" << "b1" << R"({"author":"某人"})" << "把《存的书名》收录到了书架" << "作者：某人 · 静候开卷"
            << "今日新入库" << int(TrailAction::openBook) << "";
        // The payload names h1, which the shelf book holds, so the card gains a position (0.1234
        // becomes 12.3%) and the highlight's locator.
        QTest::newRow("note on a stored passage")
            << "spark_note" << "b1" << R"({"highlightId":"h1","noteContent":"想","quoteText":"原文","chapterTitle":"第一章"})"
            << "想" << "原文" << "第一章 · 12.3%" << int(TrailAction::openBook) << "epubcfi(/6/4!/4/h1)";
        // With the highlight gone the card keeps the note and the chapter from the payload, loses
        // position and locator, and still opens the book.
        QTest::newRow("note whose passage was deleted")
            << "spark_note" << "b1" << R"({"highlightId":"gone","noteContent":"想","chapterTitle":"第一章"})"
            << "想" << "" << "第一章" << int(TrailAction::openBook) << "";
        // The payload is cut short and does not parse, so the headline falls back to the
        // activity's summary.
        QTest::newRow("unknown type reads as a highlight, broken payload as empty")
            << "mystery" << "b1" << "[1,2" << "摘要" << "" << "" << int(TrailAction::openBook) << "";
        QTest::newRow("shared quote has no book")
            << "quote_shared" << "" << R"({"quoteText":"一句"})" << "分享了《存的书名》的书摘" << "一句" << "书摘出岫"
            << int(TrailAction::none) << "";
        QTest::newRow("finished book leads to its notes")
            << "book_completed" << "b1" << "" << "读完了《存的书名》· 达成通读里程碑" << "时光不负，静心致远"
            << "通读里程碑" << int(TrailAction::openNotes) << "";
        // b9 is not among the books handed to fromActivity: the texts still come from the
        // activity, but there is nothing to open.
        QTest::newRow("book gone from the shelf")
            << "book_added" << "b9" << "" << "把《存的书名》收录到了书架" << "静候开卷，开启一段新探索" << "今日新入库"
            << int(TrailAction::none) << "";
    }
    void cardsFromActivities()
    {
        QFETCH(QString, type);
        QFETCH(QString, bookId);
        QFETCH(QString, payload);
        QFETCH(QString, headline);
        QFETCH(QString, subline);
        QFETCH(QString, footer);
        QFETCH(int, action);
        QFETCH(QString, locator);
        UserActivity activity;
        activity.type = type;
        // An empty column leaves bookId unset instead of setting it to an empty string.
        if (!bookId.isEmpty()) {
            activity.bookId = bookId;
        }
        activity.bookTitle = QStringLiteral("存的书名");
        activity.timestampMs = kNow.toMSecsSinceEpoch();
        activity.summary = QStringLiteral("摘要");
        activity.payloadJson = payload;
        const ReadingTrailActivityItem item = ReadingTrailActivityItem::fromActivity(activity, {shelfBook()});
        QCOMPARE(item.headline, headline);
        // Unset and empty texts compare as equal here, so the rows write both as an empty string.
        QCOMPARE(item.subline.value_or(QString()), subline);
        QCOMPARE(item.footer(), footer);
        QCOMPARE(int(item.action.kind), action);
        QCOMPARE(item.action.locator.value_or(QString()), locator);
    }

    // The seal plays when the goal goes from unmet to met while shown, once.
    void sealOnlyOnTheChangeToMet()
    {
        NotebookUiFixture fixture;
        // Settings load asynchronously; the goal is set only once they are there.
        QTRY_VERIFY(fixture.settings->isLoaded());
        QCoro::waitFor(fixture.settings->setDailyGoalMinutes(30));
        const QDate today = fixture.sandbox.clock.now().date();
        // Yesterday's 600 seconds must not count towards today: the line below reads 29, not 39.
        // Today's 1799 seconds are one short of 30 minutes, and the part minute is dropped.
        fixture.addSession(today.addDays(-1), 600);
        fixture.addSession(today, 29 * 60 + 59);
        ReadingTrailViewModel trail;
        trail.setServices(fixture.screens.get());
        trail.setLibrary(fixture.library.get());
        // The spy is connected before the first load, so a seal requested too early would be
        // counted too.
        QSignalSpy seals(&trail, &ReadingTrailViewModel::sealRequested);
        QCoro::waitFor(trail.load());
        QCOMPARE(trail.todayPrefix() + trail.todayValue() + trail.todayUnit(), QStringLiteral("今日 29 / 30分钟"));
        QCOMPARE(trail.footprints().last().toMap().value(QStringLiteral("mark")).toString(), QStringLiteral("today"));

        // 1799 + 1 = 1800 seconds, exactly the 30-minute goal: reaching it is enough, it need not
        // be exceeded.
        fixture.addSession(today, 1);
        QCoro::waitFor(trail.load());
        QCOMPARE(seals.count(), 1);
        QCOMPARE(trail.todayValue(), QStringLiteral("30"));
        QCOMPARE(trail.footprints().last().toMap().value(QStringLiteral("mark")).toString(), QStringLiteral("seal"));
        // Loading again with the goal still met must leave the count at 1, since the seal follows
        // the change and not the state.
        QCoro::waitFor(trail.load());
        QCOMPARE(seals.count(), 1);

        // A banner made when the goal is already met shows the seal without playing it.
        ReadingTrailViewModel later;
        later.setServices(fixture.screens.get());
        later.setLibrary(fixture.library.get());
        QSignalSpy laterSeals(&later, &ReadingTrailViewModel::sealRequested);
        QCoro::waitFor(later.load());
        QCOMPARE(laterSeals.count(), 0);
    }

    // Without activities today the cards are today's sparks; a card opens
    // its book through the file gate.
    void sparksStandInForActivities()
    {
        NotebookUiFixture fixture;
        // 300 seconds before the fixture's clock, which gives the card its 5分钟前.
        const QDateTime earlier = fixture.sandbox.clock.now().addSecs(-300);
        fixture.addBook(QStringLiteral("b1"), QStringLiteral("书"),
                        {makeHighlight(QStringLiteral("h1"), HighlightOrigin::manual, earlier)});
        ReadingTrailViewModel trail;
        trail.setServices(fixture.screens.get());
        trail.setLibrary(fixture.library.get());
        QCoro::waitFor(trail.load());
        QCOMPARE(trail.items().size(), 1);
        const QVariantMap card = trail.items().first().toMap();
        QCOMPARE(card.value(QStringLiteral("headline")).toString(), QStringLiteral("原文 h1"));
        QCOMPARE(card.value(QStringLiteral("time")).toString(), QStringLiteral("5分钟前"));
        QCOMPARE(trail.todaySentence(), QStringLiteral("开启Wrenly第一天"));
        QCOMPARE(trail.streakLine(), QStringLiteral("挑一本好书，静心开卷"));

        // Runs the action the card itself carries. The fixture records the request to open, and
        // the locator must be that of h1, so the book opens at the passage.
        QCoro::waitFor(trail.runAction(trail.itemList().first().action));
        QCOMPARE(fixture.opened.size(), 1);
        QCOMPARE(fixture.opened.first().initialLocator, std::optional<QString>(QStringLiteral("epubcfi(/6/4!/4/h1)")));
    }
};

WRENLY_TEST(ReadingTrailTest)
#include "reading_trail_test.moc"
