/*
 * Checks how a bottom sheet arranges its action buttons, which ways of closing it allows, when it
 * becomes a centred dialog and what it returns. The first three are plain functions from values to
 * results, tested without any window, two of them through data tables. The last test runs a whole
 * message sheet against a fake host, which supplies the answer and records the properties it was
 * shown with.
 */
#include "test_registry.h"

#include "ui/host/fake_ui_host.h"
#include "ui/widgets/boom_sheet.h"

using namespace morvik;
using Style = BoomActionStyle;

// Data columns pass their values through Qt's meta-type system, so the list type of the styles
// column is declared to it here.
Q_DECLARE_METATYPE(QList<BoomActionStyle>)

namespace {
// A bare braced list cannot be an operand of <<, so the rows wrap it in this call; indexes({})
// gives an empty list.
QList<int> indexes(std::initializer_list<int> values)
{
    return QList<int>(values);
}
} // namespace

class BoomSheetTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void actionBar_data()
    {
        // The results are positions in this list, not styles; -1 means that no button fills the
        // place.
        QTest::addColumn<QList<BoomActionStyle>>("styles");
        QTest::addColumn<int>("dangerOutline");
        QTest::addColumn<QList<int>>("outlines");
        QTest::addColumn<int>("primary");
        QTest::addColumn<int>("dangerFilled");
        QTest::addColumn<QList<int>>("secondaries");
        QTest::addColumn<bool>("hasRow");
        // The second primary appears in no result at all: it is dropped, not moved to another
        // place.
        QTest::newRow("two primaries: only the first")
            << QList<Style>{Style::Primary, Style::Primary} << -1 << indexes({}) << 0 << -1 << indexes({}) << true;
        // The outlines keep their original positions 0, 2 and 3, with the primary at 1 left out.
        QTest::newRow("three outlines share the row with the primary")
            << QList<Style>{Style::Outline, Style::Primary, Style::Outline, Style::Outline} << -1 << indexes({0, 2, 3})
            << 1 << -1 << indexes({}) << true;
        QTest::newRow("only secondaries: no row, no filled button")
            << QList<Style>{Style::Secondary, Style::Secondary} << -1 << indexes({}) << -1 << -1 << indexes({0, 1})
            << false;
        // The first DangerFilled is at 0 and the first DangerOutline at 1; the repeats at 3 and 4
        // are dropped. The outlined danger button is enough to make a row, even without a primary.
        QTest::newRow("first danger of each kind")
            << QList<Style>{Style::DangerFilled, Style::DangerOutline, Style::Secondary, Style::DangerFilled,
                            Style::DangerOutline}
            << 1 << indexes({}) << -1 << 0 << indexes({2}) << true;
        // A filled danger button stands outside the row, so together with a secondary it leaves
        // hasRow false.
        QTest::newRow("danger filled alone has no row")
            << QList<Style>{Style::DangerFilled, Style::Secondary} << -1 << indexes({}) << -1 << 0 << indexes({1})
            << false;
        QTest::newRow("none") << QList<Style>{} << -1 << indexes({}) << -1 << -1 << indexes({}) << false;
    }
    void actionBar()
    {
        QFETCH(QList<BoomActionStyle>, styles);
        QFETCH(int, dangerOutline);
        QFETCH(QList<int>, outlines);
        QFETCH(int, primary);
        QFETCH(int, dangerFilled);
        QFETCH(QList<int>, secondaries);
        QFETCH(bool, hasRow);
        const BoomActionsLayout layout = layoutBoomActions(styles);
        QCOMPARE(layout.dangerOutline, dangerOutline);
        QCOMPARE(layout.outlines, outlines);
        QCOMPARE(layout.primary, primary);
        QCOMPARE(layout.dangerFilled, dangerFilled);
        QCOMPARE(layout.secondaries, secondaries);
        QCOMPARE(layout.hasRow(), hasRow);
    }

    void closingModes_data()
    {
        QTest::addColumn<BoomClosable>("closable");
        QTest::addColumn<bool>("outsideTap");
        QTest::addColumn<bool>("escape");
        QTest::addColumn<bool>("closeButton");
        // From here down each mode allows less than the one before: first the outside tap goes,
        // then Escape, and last the close button.
        QTest::newRow("dismissible") << BoomClosable::Dismissible << true << true << true;
        QTest::newRow("prompted") << BoomClosable::Prompted << false << true << true;
        // The close button is the only one of the three ways left.
        QTest::newRow("gated") << BoomClosable::Gated << false << false << true;
        QTest::newRow("forced") << BoomClosable::Forced << false << false << false;
    }
    void closingModes()
    {
        QFETCH(BoomClosable, closable);
        QFETCH(bool, outsideTap);
        QFETCH(bool, escape);
        QFETCH(bool, closeButton);
        const BoomClosingRules rules = boomClosingRules(closable);
        QCOMPARE(rules.outsideTapCloses, outsideTap);
        QCOMPARE(rules.escapeCloses, escape);
        // With both flags true the mode alone decides, so the result can be compared with the
        // column.
        QCOMPARE(boomShowsCloseButton(closable, true, true), closeButton);
        // Without a title, or when not asked for, there is never a close button.
        QVERIFY(!boomShowsCloseButton(closable, true, false));
        QVERIFY(!boomShowsCloseButton(closable, false, true));
    }

    void centredDialogOnDesktopsAndLargeScreens()
    {
        QVERIFY(!boomUseCenteredDialog(false, 390));
        QVERIFY(boomUseCenteredDialog(false, 800));
        // A width of 600 already gets the dialog, while 390 does not.
        QVERIFY(boomUseCenteredDialog(false, 600));
        // The first argument overrides the width: 300 is narrower than the 390 refused above, yet
        // it gives a dialog.
        QVERIFY(boomUseCenteredDialog(true, 300));
    }

    void messageSheetAnswersThePressedButton()
    {
        FakeUiHost host;
        // The answer is stored under the component's name before the sheet is shown, so that it is
        // ready when the sheet asks for it.
        host.answer(QStringLiteral("BoomMessageSheet"), QVariant(true));
        BoomSheetOptions options;
        options.title = QStringLiteral("关闭云同步");
        options.message = QStringLiteral("关闭后本地数据不会被删除。");
        options.closable = BoomClosable::Prompted;
        // The third field is the value a button stands for: true for the danger button and false
        // for cancel. It can be found again under "value" in the recorded properties.
        options.actions = {{QStringLiteral("关闭云同步"), Style::DangerFilled, true, {}},
                           {QStringLiteral("取消"), Style::Secondary, false, {}}};
        const auto answer = QCoro::waitFor(showBoomSheet(host, options));
        // The result is an optional holding a QVariant, so an answer of false would still differ
        // from having no answer.
        QCOMPARE(answer, std::optional<QVariant>(true));
        const QVariantMap shown = host.shown.first().properties;
        // Enums are compared as integers here and for the style below, because the recorded
        // properties are QVariants.
        QCOMPARE(shown.value(QStringLiteral("closable")).toInt(), int(BoomClosable::Prompted));
        const QVariantList actions = shown.value(QStringLiteral("actionList")).toList();
        QCOMPARE(actions.size(), 2);
        QCOMPARE(actions[0].toMap().value(QStringLiteral("style")).toInt(), int(Style::DangerFilled));
        // The second entry is still the cancel button, so the actions reach the sheet in the order
        // given.
        QCOMPARE(actions[1].toMap().value(QStringLiteral("value")), QVariant(false));
    }
};

WRENLY_TEST(BoomSheetTest)
#include "boom_sheet_test.moc"
