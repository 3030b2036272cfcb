// Kills the data layer at random moments while it imports, saves bookmarks
// and progress and edits notes, then checks after each restart that every
// change it reported done is there and that the start-up sweep leaves no
// orphaned file.
//
//   data_kill_bench [--kills N] [--seed N]
//   data_kill_bench --child FOLDER SEED     the data layer at work (started by the bench)

#include "library/data_kill_rounds.h"
#include "private_home.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QTemporaryDir>

#include <cstdio>

using namespace wren::testing;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.value(1) == QStringLiteral("--child")) {
        return dataKillChild(arguments.mid(2));
    }
    int kills = 200;
    quint32 seed = quint32(QDateTime::currentMSecsSinceEpoch());
    for (qsizetype i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == QStringLiteral("--kills")) {
            kills = arguments[i + 1].toInt();
        } else if (arguments[i] == QStringLiteral("--seed")) {
            seed = arguments[i + 1].toUInt();
        }
    }
    // The children inherit the private home: no log or store reaches the user's.
    QTemporaryDir home;
    wrenly::testing::usePrivateHome(home.path());
    const QString root = home.filePath(QStringLiteral("data"));
    QElapsedTimer timer;
    timer.start();
    const KillRoundsReport report = runKillRounds({QCoreApplication::applicationFilePath(), QStringLiteral("--child")}, root, kills, seed);
    std::printf("seed %u: %d kills in %.1f s\n", seed, report.kills, double(timer.elapsed()) / 1000);
    std::printf("acknowledged: %d imports, %d batch books, %d bookmarks, %d progress saves, %d note edits\n",
                report.acknowledged.value(QStringLiteral("import")), report.acknowledged.value(QStringLiteral("batch")),
                report.acknowledged.value(QStringLiteral("bookmark")), report.acknowledged.value(QStringLiteral("progress")),
                report.acknowledged.value(QStringLiteral("note")));
    std::printf("freed by the sweeps: %d book files, %d covers, %d temporary files, %s\n", report.freed.bookFiles,
                report.freed.covers, report.freed.temporaryFiles, qPrintable(QLocale::c().formattedDataSize(report.freed.bytes)));
    std::printf("lost or left behind: %d\n", int(report.faults.size()));
    for (const QString &fault : report.faults) {
        std::printf("  %s\n", qPrintable(fault));
    }
    return report.faults.isEmpty() ? 0 : 1;
}
