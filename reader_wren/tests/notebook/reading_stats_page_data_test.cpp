/*
 * Loads the statistics page from a sandboxed database, once while it is empty and once after
 * sessions, a book and highlights are stored. The sessions belong to a book id that is never
 * saved, while a second book holds the highlights, so figures that must survive a book's removal
 * are told apart from those that must not. The clock and the day passed to the load are both fixed
 * to the same Monday, which makes the week limits and heat map size exact.
 */
#include "test_registry.h"

#include "../data_test_support.h"
#include "../library/library_fixtures.h"

#include "core/database/database_rows.h"
#include "core/day_key.h"
#include "features/library/book_repository.h"
#include "features/notebook/reading_stats_page_data.h"
#include "features/stats/reading_stats_repository.h"

#include <QTest>

using namespace wren;
using namespace wren::testing;

class ReadingStatsPageDataTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void onePassOverSessionsAndLibrary()
    {
        LibrarySandbox sandbox;
        const QDate monday(2026, 3, 2);
        sandbox.clock.setNow(QDateTime(monday, QTime(20, 0)));
        ReadingStatsRepository stats(*sandbox.database, sandbox.clock);
        BookRepository books(sandbox.context());

        ReadingStatsPageData empty = *runToEnd(ReadingStatsPageData::load(stats, books, monday)).value;
        QVERIFY(empty.isEmpty());

        // Shared by sessions, highlights and notes, so no number is used twice: sessions take 1 to
        // 5, then come h6, n7, n8, h9, h10 and n11.
        int count = 0;
        const auto addSession = [&](int daysAgo, qint64 seconds) {
            const QDate day = monday.addDays(-daysAgo);
            // One hour after the start of the local day, which keeps the start time and the day
            // key on the same date.
            const qint64 start = day.startOfDay().addSecs(3600).toMSecsSinceEpoch();
            ReadingSessionsCompanion row;
            row.id = QStringLiteral("rs_%1").arg(++count);
            row.bookId = QStringLiteral("gone");
            row.bookTitle = QStringLiteral("已删的书");
            row.date = dayKey(day);
            row.startMs = start;
            row.endMs = start + seconds * 1000;
            row.durationSeconds = seconds;
            row.pagesTurned = 1;
            QCOMPARE(errorOf(sandbox.database->insert(row)), QString());
        };
        // The two weeks compared end today; the 14th day back belongs to neither.
        addSession(0, 100);
        // The amounts double from one session to the next, so a wrong sum reveals which sessions
        // were taken in.
        addSession(6, 200);
        addSession(7, 400);
        addSession(13, 800);
        addSession(14, 1600);

        Book book = storedBook(QStringLiteral("b1"), QDateTime(monday, QTime(7, 0)));
        QList<Book> list{book};
        QCoro::waitFor(books.saveBooks(list));
        // Each pair is an origin and a number of notes. The query highlight has a note so that the
        // highlight and note counts follow different rules below.
        const QList<std::pair<HighlightOrigin, int>> marks{
            {HighlightOrigin::manual, 2}, {HighlightOrigin::manual, 0}, {HighlightOrigin::query, 1}};
        for (const auto &[origin, notes] : marks) {
            Highlight highlight;
            highlight.id = QStringLiteral("h%1").arg(++count);
            highlight.cfiRange = highlight.id;
            highlight.text = QStringLiteral("原文");
            highlight.origin = origin;
            highlight.createdAt = QDateTime(monday, QTime(8, 0));
            for (int i = 0; i < notes; ++i) {
                highlight.notes.append(HighlightNote{QStringLiteral("n%1").arg(++count), QStringLiteral("想法"),
                                                     highlight.createdAt, std::nullopt});
            }
            QCoro::waitFor(books.addHighlight(book.id, highlight));
        }
        // Marks of a book that left the library count nowhere.
        Highlight orphan;
        orphan.id = QStringLiteral("orphan");
        orphan.cfiRange = orphan.id;
        orphan.text = QStringLiteral("原文");
        orphan.createdAt = QDateTime(monday, QTime(8, 0));
        orphan.notes.append(HighlightNote{QStringLiteral("orphan-note"), QStringLiteral("想法"), orphan.createdAt, std::nullopt});
        QCoro::waitFor(books.addHighlight(QStringLiteral("gone"), orphan));

        const ReadingStatsPageData data = *runToEnd(ReadingStatsPageData::load(stats, books, monday)).value;
        QVERIFY(!data.isEmpty());
        // The map covers 26 weeks starting on a Monday. Today is a Monday too, so the last week
        // has one day: 25 * 7 + 1 = 176.
        QCOMPARE(data.heatDays.size(), 176);
        QCOMPARE(data.heatDays.first().day.dayOfWeek(), 1);
        QCOMPARE(data.heatDays.last(), (DailyReadingSeconds{monday, 100}));
        // Days 0 and 6 give 100 + 200. Days 7 and 13 give the 400 + 800 of the week before.
        QCOMPARE(data.recentWeekSeconds, 300);
        QCOMPARE(data.previousWeekSeconds, 1200);
        // All five sessions count here, including the 1600 seconds that lie outside both weeks.
        QCOMPARE(data.allTime.totalSeconds, 3100);
        // The five sessions share one book id and so collapse into one entry, which exists even
        // though the library has no such book.
        QCOMPARE(data.perBook.size(), 1);
        QVERIFY(!data.booksById.contains(data.perBook.first().bookId));
        // Counted by the database: the page holds no highlight.
        QVERIFY(data.booksById.value(book.id).highlights.isEmpty());
        // The query highlight is left out here, yet its note is part of the 3 below, together with
        // the two on the first manual highlight.
        QCOMPARE(data.manualHighlightCount, 2);
        QCOMPARE(data.noteCount, 3);
        // The session before today's is six days back, so the streak is today alone.
        QCOMPARE(data.streakDays, 1);
        // The sessions' book has left the library: no highlight or note counts.
        QCOMPARE(data.bookRowDetail(data.perBook.first()), QStringLiteral("5 次 · 今天"));
        // Built by hand, since this book has no stored session. Eight days round up to two weeks,
        // and the highlight figure counts manual ones only.
        BookTimeEntry inLibrary{book.id, QStringLiteral("旧名"), 60, 2, QDateTime(monday.addDays(-8), QTime(9, 0))};
        QCOMPARE(data.bookRowDetail(inLibrary), QStringLiteral("2 次 · 2 周前 · 2 划线 · 3 想法"));
        // Five sessions of one page each make 5 pages, and the oldest, 14 days before 2 March,
        // gives 16 February.
        QCOMPARE(data.footer(), QStringLiteral("共翻过 5 页 · 自 2026 年 2 月 16 日 · 印记仅存本机"));
    }
};

WRENLY_TEST(ReadingStatsPageDataTest)
#include "reading_stats_page_data_test.moc"
