/*
 * Checks how the select turns its items and a selected value into the entries QML draws, and what
 * its sheet returns to an awaiting caller. The cases share one list of three items with the values
 * 0, 30 and 60, and an expected index refers to that list. The sheet runs against a fake UI host
 * whose answers are queued before the calls.
 */
#include "test_registry.h"

#include "features/settings/ui/widgets/settings_select.h"
#include "ui/host/fake_ui_host.h"

using namespace wren;

class SettingsSelectTest : public QObject
{
    Q_OBJECT

    const QList<SettingsSelectItem> m_goals{{0, QStringLiteral("不设目标"), std::nullopt},
                                            {30, QStringLiteral("30 分钟"), QStringLiteral("")},
                                            {60, QStringLiteral("60 分钟"), QStringLiteral("一小时")}};

private Q_SLOTS:
    void marking_data()
    {
        QTest::addColumn<QVariant>("selected");
        QTest::addColumn<int>("marked");
        QTest::newRow("int") << QVariant(30) << 1;
        // A number may come from QML as a double, so 30.0 has to match the int 30 at index 1.
        QTest::newRow("double from QML") << QVariant(30.0) << 1;
        QTest::newRow("zero is a value") << QVariant(0) << 0;
        // No item holds 45. As -1 equals no loop index, the loop then expects every entry to be
        // unselected.
        QTest::newRow("custom value marks none") << QVariant(45) << -1;
        QTest::newRow("text never equals a number") << QVariant(QStringLiteral("30")) << -1;
        // An invalid variant must not be read as 0, which would mark the first item.
        QTest::newRow("nothing") << QVariant() << -1;
    }
    void marking()
    {
        QFETCH(QVariant, selected);
        QFETCH(int, marked);
        const QVariantList entries = settingsSelectEntries(m_goals, selected);
        QCOMPARE(entries.size(), 3);
        for (int i = 0; i < entries.size(); ++i) {
            QCOMPARE(entries[i].toMap().value(QStringLiteral("selected")).toBool(), i == marked);
        }
    }

    void subtitleLines()
    {
        const QVariantList entries = settingsSelectEntries(m_goals, 0);
        // No subtitle: no line; an empty one: a blank line.
        QCOMPARE(entries[0].toMap().value(QStringLiteral("hasSubtitle")).toBool(), false);
        QCOMPARE(entries[1].toMap().value(QStringLiteral("hasSubtitle")).toBool(), true);
        QCOMPARE(entries[2].toMap().value(QStringLiteral("subtitle")).toString(), QStringLiteral("一小时"));
        // The same survives the trip through QML's form of the items.
        const QVariantList viaQml = SettingsSelect().entries(SettingsSelect::itemsToVariant(m_goals), 60.0);
        QCOMPARE(viaQml, settingsSelectEntries(m_goals, 60));
    }

    void sheetAnswersTheChoiceOrNothing()
    {
        morvik::FakeUiHost host;
        // The two queued answers serve the two calls below in order: 60 first, then nothing.
        host.answer(QStringLiteral("SettingsSelectSheet"), QVariant(60));
        host.answer(QStringLiteral("SettingsSelectSheet"), std::nullopt);
        QCOMPARE(QCoro::waitFor(showSettingsSelectSheet(host, m_goals, 30, QStringLiteral("每日目标"))),
                 std::optional<QVariant>(60));
        QCOMPARE(QCoro::waitFor(showSettingsSelectSheet(host, m_goals, 30, QStringLiteral("每日目标"))), std::nullopt);
        // Both calls are recorded in shown; this looks at the first.
        QCOMPARE(host.shown.first().properties.value(QStringLiteral("title")).toString(), QStringLiteral("每日目标"));
    }
};

WRENLY_TEST(SettingsSelectTest)
#include "settings_select_test.moc"
