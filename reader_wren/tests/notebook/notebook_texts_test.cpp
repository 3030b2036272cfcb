/*
 * Checks the short Chinese labels the notebook shows for dates, highlights and anchor states. The
 * functions under test get their reference day or highlight as an argument, so no clock or
 * database is involved. Table-driven slots take their rows from the function of the same name
 * ending in _data, while the others compare a few values directly.
 */
#include "test_registry.h"

#include "features/notebook/notebook_texts.h"

#include <QTest>

using namespace wren;

class NotebookTextsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void dayHeading_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("heading");
        const QDate newYear(2026, 1, 1);
        // The near labels depend on the distance in days, not on the year: 31 December 2025 is one
        // day before 1 January 2026 and reads as yesterday, without a year.
        QTest::newRow("today") << newYear << newYear << "今天 · 1月1日";
        QTest::newRow("yesterday across the year") << QDate(2025, 12, 31) << newYear << "昨天 · 12月31日";
        QTest::newRow("two days across the year") << QDate(2025, 12, 30) << newYear << "前天 · 12月30日";
        // At three days the near labels end, and the year appears because 2025 differs from the
        // year of today.
        QTest::newRow("three days across the year") << QDate(2025, 12, 29) << newYear << "2025年12月29日";
        QTest::newRow("1 January of last year") << QDate(2025, 1, 1) << QDate(2026, 6, 1) << "2025年1月1日";
        QTest::newRow("earlier this year") << QDate(2026, 3, 5) << QDate(2026, 6, 1) << "3月5日";
        // A date after today has no wording of its own; being in the same year, it just drops the
        // year.
        QTest::newRow("later this year") << QDate(2026, 11, 20) << QDate(2026, 6, 1) << "11月20日";
    }
    void dayHeading()
    {
        QFETCH(QDate, day);
        QFETCH(QDate, today);
        QFETCH(QString, heading);
        QCOMPARE(NotebookTexts::dayHeading(day, today), heading);
    }

    void cardDateAndClockPadFields()
    {
        const QDate today(2026, 6, 1);
        // The year is left out when it matches that of today and written in front when it doesn't,
        // as in the next check.
        QCOMPARE(NotebookTexts::cardDate(QDateTime(QDate(2026, 3, 5), QTime(7, 4)), today), QStringLiteral("03-05 07:04"));
        QCOMPARE(NotebookTexts::cardDate(QDateTime(QDate(2025, 12, 31), QTime(23, 59)), today),
                 QStringLiteral("2025-12-31 23:59"));
        QCOMPARE(NotebookTexts::clock(QDateTime(QDate(2026, 3, 5), QTime(7, 4))), QStringLiteral("07:04"));
    }

    void highlightLabels_data()
    {
        // The origin travels as an int, so the enum needs no metatype registration; the test slot
        // casts it back.
        QTest::addColumn<int>("origin");
        QTest::addColumn<QString>("chapter");
        QTest::addColumn<int>("notes");
        QTest::addColumn<QString>("position");
        QTest::addColumn<QString>("passage");
        QTest::addColumn<QString>("notePassage");
        QTest::addColumn<QString>("removed");
        const int manual = int(HighlightOrigin::manual);
        const int chapter = int(HighlightOrigin::chapter);
        QTest::newRow("highlight") << manual << "第三章" << 0 << "第三章 · 12.3%" << "原文" << "原文" << "已删除划线";
        // With an empty chapter the separator goes too, leaving only the position. The single note
        // changes the removal message, which then mentions the thoughts as well.
        QTest::newRow("highlight with a note, no chapter")
            << manual << "" << 1 << "12.3%" << "原文" << "原文" << "已删除划线及想法";
        // For a chapter thought the passage is a fixed label, although the test slot sets a text
        // on this highlight too.
        QTest::newRow("chapter thought")
            << chapter << "第三章" << 1 << "第三章 · 12.3%" << "本章想法" << "本章想法 · 第三章" << "已删除本章想法";
        // Without a title the note passage falls back to a general word for the chapter, while the
        // position label simply leaves it out.
        QTest::newRow("chapter thought without title")
            << chapter << "" << 1 << "12.3%" << "本章想法" << "本章想法 · 正文" << "已删除本章想法";
    }
    void highlightLabels()
    {
        QFETCH(int, origin);
        QFETCH(QString, chapter);
        QFETCH(int, notes);
        Highlight highlight;
        highlight.origin = HighlightOrigin(origin);
        highlight.chapterTitle = chapter;
        highlight.text = QStringLiteral("原文");
        // Rounded to one decimal: 0.1234 becomes 12.3%.
        highlight.percentage = 0.1234;
        for (int i = 0; i < notes; ++i) {
            highlight.notes.append(HighlightNote{QStringLiteral("n"), QStringLiteral("想法"), QDateTime(), {}});
        }
        // QTEST compares with the named column of the current row and leaves the slot on the first
        // mismatch, so later labels are then not checked.
        QTEST(NotebookTexts::positionLabel(highlight), "position");
        QTEST(NotebookTexts::passage(highlight), "passage");
        QTEST(NotebookTexts::notePassage(highlight), "notePassage");
        QTEST(NotebookTexts::removedMessage(highlight), "removed");
    }

    // One highlight is reused and only its status changes. As constructed it gives no badge, so an
    // intact anchor stays unmarked.
    void anchorBadge()
    {
        Highlight highlight;
        QCOMPARE(NotebookTexts::anchorBadge(highlight), QString());
        highlight.anchorStatus = QStringLiteral("broken");
        QCOMPARE(NotebookTexts::anchorBadge(highlight), QStringLiteral("锚点失效"));
        highlight.anchorStatus = QStringLiteral("drifted");
        QCOMPARE(NotebookTexts::anchorBadge(highlight), QStringLiteral("锚点待修复"));
    }
};

WRENLY_TEST(NotebookTextsTest)
#include "notebook_texts_test.moc"
