#pragma once

#include "features/library/orphan_file_sweep.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace wren::testing {

struct KillRoundsReport
{
    int kills = 0;
    // The changes the child reported done, by kind ("import", "batch",
    // "bookmark", "progress", "note"), all checked after the restarts.
    QMap<QString, int> acknowledged;
    // Each change found missing or older than acknowledged, each file still
    // orphaned after a sweep, each list that could not be read; empty when
    // nothing was lost.
    QStringList faults;
    // What the sweeps after the kills freed, summed.
    OrphanSweepReport freed;
};

// The data layer in a child process that is killed (SIGKILL) at a random
// moment while it imports books one by one and in batches, saves bookmarks
// and progress and edits notes; after each kill the data is opened here as a
// restart opens it, every change the child reported done is checked, the
// orphans are swept and none may be left. The rounds share one data folder
// under `root`. `child` is the program and its first arguments; the child
// gets the folder and a seed after them and runs dataKillChild().
KillRoundsReport runKillRounds(const QStringList &child, const QString &root, int kills, quint32 seed);

// The child: works on the data under arguments[0] with the seed arguments[1]
// until it is killed, telling stdout of every change once it is done.
int dataKillChild(const QStringList &arguments);

} // namespace wren::testing
