/*
 * Builds reading entries from in-memory books and checks which ones appear, in what order, and
 * which belong to a given day. The builder functions turn ids, texts and times into notes,
 * highlights and books. The tests pass those books through `ReadingSpark::fromBooks` and, for the
 * day check, pass its result on to `filterToday`. The entries are then reduced to a list of ids,
 * so one comparison covers both membership and order.
 */
#include "test_registry.h"

#include "features/library/models/reading_spark.h"

#include <QTest>

using namespace wren;

namespace {

// A fixed moment, with the other times in the first test written as offsets from it, so the
// expected order does not depend on the day the test runs.
const QDateTime kNoon(QDate(2026, 5, 20), QTime(12, 0), Qt::LocalTime);

HighlightNote note(const QString &id, const QString &content, const QDateTime &created,
                   std::optional<QDateTime> updated = std::nullopt)
{
    return HighlightNote{id, content, created, updated};
}

Highlight highlight(const QString &id, const QDateTime &created, QList<HighlightNote> notes = {},
                    HighlightOrigin origin = HighlightOrigin::manual)
{
    Highlight h;
    h.id = id;
    h.createdAt = created;
    h.notes = std::move(notes);
    h.origin = origin;
    return h;
}

Book bookWith(const QString &id, QList<Highlight> highlights)
{
    Book book;
    book.id = id;
    book.title = id;
    book.highlights = std::move(highlights);
    return book;
}

// An entry made from a note is named by the note's id, otherwise by its highlight's id. The ids in
// a test's books must therefore differ, or two entries could not be told apart.
QStringList keysOf(const QList<ReadingSpark> &sparks)
{
    QStringList keys;
    for (const ReadingSpark &spark : sparks) {
        keys.append(spark.note ? spark.note->id : spark.highlight.id);
    }
    return keys;
}

} // namespace

class ReadingSparkTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void entriesComeFromNotesAndBareHighlightsNewestFirst()
    {
        const QList<Book> books{
            bookWith(QStringLiteral("a"),
                     {highlight(QStringLiteral("h-three"), kNoon.addDays(-9),
                                {note(QStringLiteral("n1"), QStringLiteral("一"), kNoon.addDays(-3)),
                                 note(QStringLiteral("n2"), QStringLiteral("二"), kNoon.addDays(-2)),
                                 // Edited today after being written last week: it moves to the top.
                                 note(QStringLiteral("n3"), QStringLiteral("三"), kNoon.addDays(-7), kNoon)}),
                      highlight(QStringLiteral("h-bare"), kNoon.addDays(-1))}),
            bookWith(QStringLiteral("empty"), {}),
            bookWith(QStringLiteral("b"),
                     {highlight(QStringLiteral("h-blank"), kNoon.addDays(-5),
                                {note(QStringLiteral("n-blank"), QStringLiteral(" \u3000"), kNoon.addDays(-4))}),
                      highlight(QStringLiteral("h-chapter"), kNoon.addDays(-8),
                                {note(QStringLiteral("c1"), QStringLiteral("章"), kNoon.addDays(-6)),
                                 note(QStringLiteral("c2"), QStringLiteral("节"), kNoon.addDays(-5).addSecs(-1))},
                                HighlightOrigin::chapter)})};

        const QList<ReadingSpark> all = ReadingSpark::fromBooks(books);
        // Edit time counts before creation time: n3 was written 7 days back but edited at noon, so
        // it leads h-bare at 1 day. A highlight with notes adds no entry of its own, so h-three,
        // h-blank and h-chapter are absent. c2 is 5 days and one second old, which puts it after
        // n-blank at 4 days and before c1 at 6.
        QCOMPARE(keysOf(all), (QStringList{"n3", "h-bare", "n2", "n1", "n-blank", "c2", "c1"}));
        QVERIFY(all[0].hasNote());
        QVERIFY(!all[1].hasNote());
        // A blank note still makes an entry, which reads as a highlight.
        QVERIFY(all[4].note);
        QVERIFY(!all[4].hasNote());

        // With the second argument true, highlights without a note drop out. Only h-bare goes;
        // n-blank stays because its note exists, even though `hasNote()` is false for it.
        QCOMPARE(keysOf(ReadingSpark::fromBooks(books, true)), (QStringList{"n3", "n2", "n1", "n-blank", "c2", "c1"}));
        QVERIFY(ReadingSpark::fromBooks({}).isEmpty());
    }

    void todayIsTheLocalCalendarDay()
    {
        const QDate today = kNoon.date();
        const QList<Book> books{bookWith(
            QStringLiteral("a"),
            {highlight(QStringLiteral("yesterday-late"), QDateTime(today.addDays(-1), QTime(23, 59), Qt::LocalTime)),
             highlight(QStringLiteral("midnight"), QDateTime(today, QTime(0, 0), Qt::LocalTime)),
             highlight(QStringLiteral("tonight"), QDateTime(today, QTime(23, 59, 59), Qt::LocalTime))})};
        // The day is passed in rather than read from the clock. 23:59 on the day before is out,
        // 00:00 is in, and so is 23:59:59, and the newest-first order survives the filter.
        QCOMPARE(keysOf(ReadingSpark::filterToday(ReadingSpark::fromBooks(books), today)),
                 (QStringList{"tonight", "midnight"}));
    }
};

WRENLY_TEST(ReadingSparkTest)
#include "reading_spark_test.moc"
