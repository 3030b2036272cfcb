#include "test_registry.h"

#include "data_kill_rounds.h"

#include <QCoreApplication>
#include <QTemporaryDir>

using namespace wren::testing;

namespace {

int dataKillChildMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return dataKillChild(app.arguments().mid(2));
}
WRENLY_TEST_HELPER("data-kill-child", dataKillChildMain)

} // namespace

// A kill at any moment loses nothing that was reported done and leaves no
// file that a restart's sweep does not take away. A few kills here; the
// benchmark data_kill_bench runs hundreds.
class DataKillTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void acknowledgedChangesSurviveKills()
    {
        QTemporaryDir root;
        const quint32 seed = quint32(QDateTime::currentMSecsSinceEpoch());
        const KillRoundsReport report =
            runKillRounds({QCoreApplication::applicationFilePath(), QStringLiteral("data-kill-child")}, root.path(), 6, seed);
        qInfo("seed %u: %d kills, acknowledged %d imports, %d batch books, %d bookmarks, %d progress saves, %d note edits", seed,
              report.kills, report.acknowledged.value(QStringLiteral("import")), report.acknowledged.value(QStringLiteral("batch")),
              report.acknowledged.value(QStringLiteral("bookmark")), report.acknowledged.value(QStringLiteral("progress")),
              report.acknowledged.value(QStringLiteral("note")));
        QCOMPARE(report.faults, QStringList());
        QCOMPARE(report.kills, 6);
        QVERIFY(!report.acknowledged.isEmpty());
    }
};

WRENLY_TEST(DataKillTest)
#include "data_kill_test.moc"
