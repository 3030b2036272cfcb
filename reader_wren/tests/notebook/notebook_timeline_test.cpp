/*
 * Feeds a small library through the notebook's two views: the timeline grouped by day and the
 * totals and lines per book. The books are rebuilt by each call of the fixture, and today is a
 * constant, so headings such as yesterday are stable. Timelines are reduced to strings before
 * comparing, which checks order, wording and group size together.
 */
#include "test_registry.h"

#include "features/notebook/notebook_timeline.h"

#include <QTest>

using namespace wren;

namespace {

// With this day, yesterday is 1 January 2026. The chapter thought dates from 1 January 2025, so
// grouping by month and day alone would merge the two.
const QDate kToday(2026, 1, 2);

Highlight mark(const QString &id, const QDateTime &created, QStringList notes = {})
{
    Highlight highlight;
    highlight.id = id;
    highlight.text = QStringLiteral("原文 ") + id;
    highlight.createdAt = created;
    for (const QString &content : notes) {
        // Joining the highlight id and the content keeps note ids distinct across the fixture.
        // Notes share the creation time of their highlight.
        highlight.notes.append(HighlightNote{id + content, content, created, std::nullopt});
    }
    return highlight;
}

QList<Book> library()
{
    Book first;
    first.id = QStringLiteral("b1");
    first.title = QStringLiteral("夜航西飞");
    first.author = QStringLiteral("柏瑞尔");
    first.highlights = {mark(QStringLiteral("h2"), QDateTime(kToday, QTime(9, 0)), {"甲", "乙"}),
                        mark(QStringLiteral("h1"), QDateTime(kToday.addDays(-1), QTime(22, 0)))};
    Book second;
    second.id = QStringLiteral("b2");
    second.title = QStringLiteral("无名之书");
    Highlight thought = mark(QStringLiteral("t1"), QDateTime(QDate(2025, 1, 1), QTime(8, 0)), {"丙"});
    thought.origin = HighlightOrigin::chapter;
    // The helper fills in a text for any mark, so it has to be cleared to get a real chapter
    // thought.
    thought.text.clear();
    second.highlights = {thought};
    Book unmarked;
    unmarked.id = QStringLiteral("b3");
    return {first, second, unmarked};
}

QStringList headings(const NotebookTimeline &timeline)
{
    QStringList result;
    for (const TimelineDay &day : timeline.days) {
        result << day.heading + QStringLiteral(" ×%1").arg(day.sparks.size());
    }
    return result;
}

} // namespace

class NotebookTimelineTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void groupsSparksByDayNewestFirst()
    {
        const NotebookTimeline all = NotebookTimeline::fromBooks(library(), false, kToday);
        // A highlight with notes gives one spark per note, and one without notes gives a single
        // spark: h2 gives 2, h1 gives 1 and t1 gives 1, hence 4 in all.
        QCOMPARE(headings(all), (QStringList{"今天 · 1月2日 ×2", "昨天 · 1月1日 ×1", "2025年1月1日 ×1"}));
        QCOMPARE(all.allChip(), QStringLiteral("全部 (4)"));
        QCOMPARE(all.notesChip(), QStringLiteral("仅看想法 (3)"));

        const NotebookTimeline notes = NotebookTimeline::fromBooks(library(), true, kToday);
        // h1 has no note, so its day disappears instead of staying as an empty group.
        QCOMPARE(headings(notes), (QStringList{"今天 · 1月2日 ×2", "2025年1月1日 ×1"}));
        // The chip counts ignore the filter; otherwise the total would fall from 4 to 3 here.
        QCOMPARE(notes.allChip(), all.allChip());
    }

    void byBookTotalsAndLines()
    {
        const QList<Book> books = library();
        const NotebookTotals totals = NotebookTotals::of(books);
        // Three books go in, but the one without highlights is not counted.
        QCOMPARE(totals.books, 2);
        // The chapter thought counts as a highlight as well: h2, h1 and t1.
        QCOMPARE(totals.highlights, 3);
        QCOMPARE(totals.notes, 3);
        QCOMPARE(notebookBookLine(books.at(0)), QStringLiteral("柏瑞尔 · 2 处划线 · 2 条想法"));
        QCOMPARE(notebookBookLine(books.at(1)), QStringLiteral("佚名 · 1 处划线 · 1 条想法"));
        QCOMPARE(notebookLatestLine(books.at(0)), QStringLiteral("最新：“原文 h2”"));
        // A chapter thought has no text of its own.
        QCOMPARE(notebookLatestLine(books.at(1)), QStringLiteral("最新：“”"));
    }
};

WRENLY_TEST(NotebookTimelineTest)
#include "notebook_timeline_test.moc"
