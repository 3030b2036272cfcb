/*
 * Checks the reading statistics page: its totals, heat map, weekly comparison, book rows and daily
 * goal, and the form for entering a goal. Sessions are written to the database with addSession and
 * reach the page only through load. The expected figures are worked out against the fixture's
 * clock, which stands at 4 March 2026. Goal changes take effect through the settings controller
 * after some delay, so they are polled with QTRY macros.
 */
#include "test_registry.h"

#include "notebook_ui_fixture.h"

#include "features/notebook/screens/goal_input_form.h"
#include "features/notebook/screens/reading_stats_view_model.h"

#include <QTest>

using namespace wren;
using namespace wren::testing;

namespace {

// The fixture comes first so that it outlives the view model, which points to its services.
struct Stats
{
    NotebookUiFixture fixture;
    ReadingStatsViewModel stats;

    Stats()
    {
        stats.setServices(fixture.screens.get());
        stats.setLibrary(fixture.library.get());
    }
    void load() { QCoro::waitFor(stats.load()); }
};

// Keeps an empty string for a column without a label, so the positions of the labels can be
// checked too.
QStringList months(const ReadingStatsViewModel &stats)
{
    QStringList labels;
    for (const QVariant &column : stats.heatColumns()) {
        labels << column.toMap().value(QStringLiteral("month")).toString();
    }
    return labels;
}

} // namespace

class ReadingStatsViewModelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The page depends on sessions alone: a stored book with a highlight still gives the empty
    // state.
    void noSessionsShowTheEmptyState()
    {
        Stats page;
        page.fixture.addBook(QStringLiteral("b1"), QStringLiteral("书"),
                             {makeHighlight(QStringLiteral("h1"), HighlightOrigin::manual, QDateTime::currentDateTime())});
        page.load();
        QCOMPARE(page.stats.status(), ReadingStatsViewModel::Empty);
    }

    // Wednesday 4 March 2026: 26 columns from Monday 8 September 2025.
    void snapshotOfTheSessions()
    {
        Stats page;
        const QDate today(2026, 3, 4);
        page.fixture.addBook(QStringLiteral("b1"), QStringLiteral("在架的书"),
                             {makeHighlight(QStringLiteral("h1"), HighlightOrigin::manual, QDateTime(today, QTime(8, 0)),
                                            {makeNote(QStringLiteral("n1"), QStringLiteral("想"), QDateTime(today, QTime(8, 0)))})});
        // The title stored with the session differs from the one in the library, to show which of
        // them the book row uses.
        page.fixture.addSession(today, 900, QStringLiteral("b1"), QStringLiteral("旧书名"));
        page.fixture.addSession(today.addDays(-7), 3600, QStringLiteral("b1"), QStringLiteral("旧书名"));
        // Belongs to an id that no stored book has, like the session of a deleted book.
        page.fixture.addSession(today.addDays(-1), 1260, QStringLiteral("gone"), QStringLiteral("已删的书"));
        page.load();

        QCOMPARE(page.stats.status(), ReadingStatsViewModel::Ready);
        // 900 + 3600 + 1260 seconds are 5760, or 1.6 hours.
        QCOMPARE(page.stats.totalValue(), QStringLiteral("1.6"));
        QCOMPARE(page.stats.totalUnit(), QStringLiteral("小时"));
        const QVariantList columns = page.stats.heatColumns();
        QCOMPARE(columns.size(), 26);
        // A month is named on the first column whose Monday lies in it. The column of 29 September
        // contains 1 October but stays blank, and 10月 stands on the next one, of 6 October.
        QCOMPARE(months(page.stats).join(QLatin1Char(',')),
                 QStringLiteral(",,,,10月,,,,11月,,,,12月,,,,,1月,,,,2月,,,,3月"));
        const QVariantList last = columns.last().toMap().value(QStringLiteral("cells")).toList();
        // The last column starts on Monday 2 March, so index 2 is today, with 15 minutes read, and
        // index 3 is tomorrow, which has no cell.
        QCOMPARE(last.at(2).toMap().value(QStringLiteral("today")).toBool(), true);
        QCOMPARE(last.at(2).toMap().value(QStringLiteral("level")).toInt(), 2);
        QCOMPARE(last.at(3).toMap().value(QStringLiteral("exists")).toBool(), false);
        QCOMPARE(page.stats.longestDay(), QStringLiteral("最长一日 1 小时"));
        // The last 7 days run from 26 February to 4 March: 15 + 21 = 36 minutes. The hour on 25
        // February falls in the 7 days before, hence 36 - 60 = -24.
        QCOMPARE(page.stats.recentWeek(), QStringLiteral("36 分钟"));
        QCOMPARE(page.stats.weekChange(), QStringLiteral(" · 较前 7 日 -24 分钟"));

        const QVariantList rows = page.stats.bookRows();
        QCOMPARE(rows.size(), 2);
        const QVariantMap kept = rows.at(0).toMap();
        QCOMPARE(kept.value(QStringLiteral("title")).toString(), QStringLiteral("旧书名"));
        QVERIFY(kept.value(QStringLiteral("inLibrary")).toBool());
        QCOMPARE(kept.value(QStringLiteral("detail")).toString(), QStringLiteral("2 次 · 今天 · 1 划线 · 1 想法"));
        const QVariantMap gone = rows.at(1).toMap();
        QVERIFY(!gone.value(QStringLiteral("inLibrary")).toBool());
        // Without a library book the initial is taken from the title stored with the session,
        // 已删的书.
        QCOMPARE(gone.value(QStringLiteral("initial")).toString(), QStringLiteral("已"));

        // Opening the deleted book must do nothing; the list below would otherwise hold two ids.
        page.stats.openBook(QStringLiteral("gone"));
        page.stats.openBook(QStringLiteral("b1"));
        QTRY_COMPARE(page.fixture.notebooksOpened, QList<QString>{"b1"});
        // The page only counted the highlights; the notebook gets them.
        QCOMPARE(page.fixture.notebookBooks.first().highlights.size(), 1);
        QCOMPARE(page.fixture.notebookBooks.first().highlights.first().notes.size(), 1);
    }

    void goalSheetStoresTheChoice()
    {
        Stats page;
        page.fixture.addSession(QDate(2026, 3, 4), 1000);
        // The settings load asynchronously, and the goal is read from them.
        QTRY_VERIFY(page.fixture.settings->isLoaded());
        page.load();
        QCOMPARE(page.stats.goalTrailing(), QStringLiteral("未设置"));

        // Choosing -1 in the sheet leads on to the dialog for a custom goal, so both answers are
        // queued before the run.
        page.fixture.ui.answer(QStringLiteral("SettingsSelectSheet"), QVariant(-1));
        page.fixture.ui.answer(QStringLiteral("CustomGoalDialog"), QVariant(25));
        QCoro::waitFor(page.stats.runGoalSheet());
        QTRY_COMPARE(page.stats.goalMinutes(), 25);
        // 1000 seconds are 16 minutes 40 seconds, so 8 minutes 20 seconds are left, shown as 9.
        QCOMPARE(page.stats.goalLine(), QStringLiteral("今日还差 9 分钟达标"));
        QTRY_COMPARE(page.stats.goalTrailing(), QStringLiteral("25 分钟 · 近半年达成 0 天"));

        page.fixture.ui.answer(QStringLiteral("SettingsSelectSheet"), QVariant(15));
        QCoro::waitFor(page.stats.runGoalSheet());
        QTRY_COMPARE(page.stats.goalMinutes(), 15);
        // The days are judged by the current goal: today's 16 minutes miss 25 but meet 15, so the
        // count goes from 0 to 1.
        QTRY_COMPARE(page.stats.goalTrailing(), QStringLiteral("15 分钟 · 近半年达成 1 天"));
        // This sheet was opened while the goal was still 25, so its fifth item names that value
        // although the goal is now 15.
        const QVariantList items = page.fixture.ui.shown.last().properties.value(QStringLiteral("items")).toList();
        QCOMPARE(items.at(4).toMap().value(QStringLiteral("subtitle")).toString(), QStringLiteral("当前 25 分钟"));
    }

    // Covers both sides of the limits, 1 and 1440, the latter being the minutes of a day. The
    // value -1 stands for rejected input.
    void customGoalEntry_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("minutes");
        QTest::newRow("zero") << "0" << -1;
        QTest::newRow("too many") << "1441" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("one, trimmed") << " 1 " << 1;
        QTest::newRow("a day") << "1440" << 1440;
    }
    void customGoalEntry()
    {
        QFETCH(QString, text);
        QFETCH(int, minutes);
        GoalInputForm form;
        QCOMPARE(form.submit(text), minutes);
        // The error text is set by submit, so it is read afterwards; accepted input leaves it
        // empty.
        QCOMPARE(form.errorText(), minutes < 0 ? QStringLiteral("请输入 1–1440 的整数") : QString());
    }
};

WRENLY_TEST(ReadingStatsViewModelTest)
#include "reading_stats_view_model_test.moc"
