// Times a sync pass that has nothing to do over a folder of many records on
// rclone's WebDAV server, beside `rclone lsjson` listing the same folder over
// the same server.
//
//   cloud_sync_bench [--records N] [--runs N]

#include "cloud_peers.h"
#include "note_records.h"

#include "cloud/engine/cloud_sync_engine.h"
#include "cloud/transport/webdav_backend.h"
#include "log/unified_log.h"
#include "platform/clock.h"
#include "platform/data_folders.h"
#include "platform/preferences.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace morvik;
using namespace cloudtest;

namespace {

struct Options
{
    int records = 10'000;
    int runs = 5;
};

// Reads the arguments as name and value pairs from index 1. An unknown name is skipped together
// with its value, and a last name without a value is ignored: `--runs 3 --records` gives 3 runs
// and leaves 10,000 records. Text that is not a number becomes 0.
Options parseOptions(const QStringList &arguments)
{
    Options options;
    for (qsizetype i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == QStringLiteral("--records")) {
            options.records = arguments[i + 1].toInt();
        } else if (arguments[i] == QStringLiteral("--runs")) {
            options.runs = arguments[i + 1].toInt();
        }
    }
    return options;
}

// Takes its own copy, so the sort leaves the caller's order alone. Needs at least one value; with
// an even count it gives the upper of the two middle ones, for 4 values the one at index 2.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Lets the throttle's spacing pass between two measured passes.
void pause(int ms)
{
    // A nested event loop rather than a sleep, so events already due in this thread are still
    // handled while the time passes.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Blocks without a time limit until the program has ended, so a caller's timer also covers
// starting it. A program that cannot be started gives an empty string.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(-1);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const Options options = parseOptions(app.arguments());
    QTemporaryDir root;
    // The log's folder has to be set before init, which then works inside the temporary root.
    UnifiedLog::configure(DataFolders::underRoot(root.path()));
    QCoro::waitFor(UnifiedLog::init());

    QString skip;
    QString error;
    const std::unique_ptr<CloudPeer> peer = startRcloneWebDav(skip, error);
    if (!peer) {
        std::fprintf(stderr, "rclone's WebDAV server is needed: %s\n", qPrintable(skip + error));
        return 1;
    }
    const CloudCredential credential = peer->credential(true);
    const QString workDir = QStringLiteral("/DaVerevo");

    // The records are written straight into the served folder: the benchmark
    // measures passes, not ten thousand uploads.
    const QString folder = peer->dataDir() + workDir + QStringLiteral("/notes");
    QDir().mkpath(folder);
    NoteCodec codec;
    for (int i = 0; i < options.records; ++i) {
        // The number is padded to six digits: 42 gives note-000042. The timestamp and the 3 must
        // equal those of the local rows built further down.
        NoteRow row{QStringLiteral("note-%1").arg(i, 6, 10, QLatin1Char('0')),
                    QStringLiteral("第 %1 条划线的想法，长度和真实的一段笔记差不多。").arg(i),
                    QStringLiteral("2025-03-08T21:07:45.120Z"), 3};
        QFile file(folder + QLatin1Char('/') + row.id + QStringLiteral(".json"));
        file.open(QIODevice::WriteOnly);
        file.write(dumpJson(codec.encode(row)));
    }

    // The local side already holds every record as last synced.
    WebDavBackend lister;
    // The etags are the server's to give, so they can only be read back from a listing after the
    // files are written.
    QCoro::waitFor(lister.init(credential, workDir));
    auto store = std::make_shared<NoteStore>();
    for (const CloudFile &file : QCoro::waitFor(lister.listFiles(QStringLiteral("notes")))) {
        // Cutting the five characters of ".json" turns the file name back into the id:
        // note-000042.json becomes note-000042. The text stays empty, as a skipped record never
        // needs it.
        NoteRow row{file.name.chopped(5), {}, QStringLiteral("2025-03-08T21:07:45.120Z"), 3};
        row.status = QStringLiteral("synced");
        row.etag = file.etag;
        store->rows.push_back(row);
    }

    Preferences preferences(root.filePath(QStringLiteral("prefs.json")));
    CloudSyncEngine<NoteRow>::Options engineOptions;
    engineOptions.backend = std::make_unique<WebDavBackend>();
    engineOptions.credential = credential;
    engineOptions.deviceId = QStringLiteral("bench");
    engineOptions.prefsKeyPrefix = QStringLiteral("notes_");
    // With workDir this must name /DaVerevo/notes, the folder filled and listed above, or the pass
    // would not meet the records.
    engineOptions.remoteDir = QStringLiteral("notes");
    engineOptions.workDir = workDir;
    engineOptions.preferences = &preferences;
    engineOptions.clock = &Clock::system();
    engineOptions.store = store;
    engineOptions.codec = std::make_shared<NoteCodec>();
    // The options are moved from and not used again. The engine keeps working with the preferences
    // declared before it, which are therefore destroyed after it.
    const auto engine = CloudSyncEngine<NoteRow>::create(std::move(engineOptions));

    // The first pass also initialises the backend and records the fingerprint.
    const SyncResult first = QCoro::waitFor(engine->sync(QStringLiteral("bench"), true));
    // Guards the measurement: with 10,000 records exactly 10,000 must be skipped and none moved,
    // otherwise the times below would include transfers.
    if (!first.ok() || first.skipped != options.records || first.pulled + first.pushed != 0) {
        std::fprintf(stderr, "the pass did not find everything in step: %s (skipped %d)\n",
                     qPrintable(first.error.value_or(QString())), first.skipped);
        return 1;
    }
    std::vector<double> passes;
    for (int i = 0; i < options.runs; ++i) {
        // Waits before the timer starts, so the 800 ms are not part of the result.
        pause(800);
        QElapsedTimer timer;
        timer.start();
        QCoro::waitFor(engine->sync(QStringLiteral("bench"), true));
        passes.push_back(timer.nsecsElapsed() / 1e6);
    }

    // rclone expects the password of --webdav-pass in its obscured form. Made once here, outside
    // the timed runs.
    const QString obscured = run(QStringLiteral("rclone"), {QStringLiteral("obscure"), credential.text("password")});
    // A remote given wholly by flags: the leading slash is dropped to get :webdav:DaVerevo/notes,
    // and the empty config keeps the user's own rclone settings out.
    const QStringList lsjson{QStringLiteral("lsjson"),
                             QStringLiteral(":webdav:") + workDir.mid(1) + QStringLiteral("/notes"),
                             QStringLiteral("--webdav-url"), credential.text("serverUrl"),
                             QStringLiteral("--webdav-user"), credential.text("username"),
                             QStringLiteral("--webdav-pass"), obscured,
                             QStringLiteral("--config"), QStringLiteral("/dev/null")};
    std::vector<double> listings;
    qsizetype listed = 0;
    for (int i = 0; i < options.runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        // lsjson prints one "Path" key for each entry, so the count shows beside the time how much
        // was really listed.
        listed = run(QStringLiteral("rclone"), lsjson).count(QStringLiteral("\"Path\""));
        listings.push_back(timer.nsecsElapsed() / 1e6);
    }

    std::printf("%d records on rclone's WebDAV server at 127.0.0.1; median of %d runs\n", options.records,
                options.runs);
    std::printf("%-46s %10s\n", "", "ms");
    std::printf("%-46s %10.1f\n", "sync pass with nothing to do (all skipped)", median(passes));
    std::printf("%-46s %10.1f   (%lld entries)\n", "rclone lsjson of the same folder", median(listings),
                static_cast<long long>(listed));
    std::printf("(rclone's time includes starting the tool; the pass lists, compares and writes its preferences)\n");
    return 0;
}
