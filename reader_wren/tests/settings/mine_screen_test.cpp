/*
 * Checks the reading figures of a page: how hours and the version are written, how marks are
 * counted over several books, and what a reload shows. The text and counting functions are called
 * directly. The view model gets its statistics and version through callbacks that capture local
 * variables, so a test can make them fail or hold one back between two reloads.
 */
#include "test_gate.h"
#include "test_registry.h"

#include "features/settings/screens/mine_screen_view_model.h"

#include <QCoro/QCoroSignal>

#include <stdexcept>

using namespace wren;

class MineScreenTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void hours_data()
    {
        QTest::addColumn<double>("hours");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0.0 << QStringLiteral("0.0");
        QTest::newRow("below ten") << 3.24 << QStringLiteral("3.2");
        // Below 10 before rounding: one decimal, even though it reads 10.
        QTest::newRow("9.96") << 9.96 << QStringLiteral("10.0");
        QTest::newRow("ten") << 10.0 << QStringLiteral("10");
        QTest::newRow("above ten rounds") << 12.6 << QStringLiteral("13");
    }
    void hours()
    {
        QFETCH(double, hours);
        QFETCH(QString, text);
        QCOMPARE(mineHoursText(hours), text);
    }

    void versionAndMarks()
    {
        QCOMPARE(mineVersionText(QStringLiteral("0.3.7")), QStringLiteral("v0.3.7"));
        // An unknown version stays empty and doesn't turn into a lone "v".
        QCOMPARE(mineVersionText(QString()), QString());

        Book one;
        Highlight manual;
        manual.notes = {HighlightNote{QStringLiteral("n1"), QStringLiteral("想法"), {}, {}},
                        HighlightNote{QStringLiteral("n2"), QStringLiteral("再想"), {}, {}}};
        Highlight fromAi;
        fromAi.origin = HighlightOrigin::query;
        one.highlights = {manual, fromAi};
        Book two;
        Highlight chapter;
        chapter.origin = HighlightOrigin::chapter;
        two.highlights = {chapter};
        MineStats stats;
        // Highlights count whatever their origin: two in the first book, one in the second, none
        // in the empty one, so 3. Both notes hang on one highlight and count separately, so 2.
        stats.countMarks({one, two, Book()});
        QCOMPARE(stats.highlightCount, 3);
        QCOMPARE(stats.noteCount, 2);
    }

    void reloadShowsTheFiguresAndZeroOnFailure()
    {
        MineScreenViewModel model;
        MineStats figures;
        figures.streakDays = 4;
        // 27000 seconds are 7.5 hours, below ten and so shown with one decimal.
        figures.totalHours = 27000.0 / 3600;
        figures.highlightCount = 5;
        figures.noteCount = 2;
        // Captured by reference: setting it later makes both callbacks throw on the next reload.
        bool fail = false;
        MineScreenOps ops;
        ops.loadStats = [&]() -> QCoro::Task<MineStats> {
            if (fail) {
                throw std::runtime_error("database locked");
            }
            MineStats copy = figures;
            co_return copy;
        };
        ops.version = [&]() -> QString {
            if (fail) {
                throw std::runtime_error("no package");
            }
            return QStringLiteral("0.4.0");
        };
        model.setOps(std::move(ops));
        QCoro::waitFor(model.reload());
        QCOMPARE(model.streakDays(), 4);
        QCOMPARE(model.hoursText(), QStringLiteral("7.5"));
        // Highlights and notes together: 5 + 2.
        QCOMPARE(model.marksCount(), 7);
        QCOMPARE(model.versionText(), QStringLiteral("v0.4.0"));

        fail = true;
        // reload() handles the exception itself, otherwise waitFor() would rethrow it here. The
        // old figures give way to zeros.
        QCoro::waitFor(model.reload());
        QCOMPARE(model.streakDays(), 0);
        QCOMPARE(model.hoursText(), QStringLiteral("0.0"));
        QCOMPARE(model.marksCount(), 0);
        // The version stays as it was.
        QCOMPARE(model.versionText(), QStringLiteral("v0.4.0"));
    }

    void anOvertakenReloadKeepsTheNewerFigures()
    {
        MineScreenViewModel model;
        wren::testing::TestGate gate;
        int calls = 0;
        MineScreenOps ops;
        ops.loadStats = [&]() -> QCoro::Task<MineStats> {
            MineStats stats;
            // The call's number is stored before the wait, so the held first reload answers 1 and
            // the second answers 2.
            stats.streakDays = ++calls;
            if (calls == 1) {
                co_await qCoro(&gate, &wren::testing::TestGate::opened);
            }
            co_return stats;
        };
        model.setOps(std::move(ops));
        QCoro::Task<> slow = model.reload();
        // The second reload ends while the first is still held. When the gate then opens, the late
        // answer 1 must not replace the 2 on show.
        QCoro::waitFor(model.reload());
        gate.open();
        QCoro::waitFor(std::move(slow));
        QCOMPARE(model.streakDays(), 2);
    }
};

WRENLY_TEST(MineScreenTest)
#include "mine_screen_test.moc"
