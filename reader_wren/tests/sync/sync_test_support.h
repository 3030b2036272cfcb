#pragma once

#include "../library/library_fixtures.h"

#include "features/activities/user_activity_repository.h"
#include "features/agent/sync/reader_sync_services.h"
#include "features/agent/sync/sync_state_store.h"
#include "features/stats/reading_stats_repository.h"

#include "cloud/transport/memory_cloud_backend.h"
#include "platform/memory_credential_store.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace wren::testing {

// Compares `actual` with the golden file `name`; on a difference writes
// `name`.fail beside it and fails with the first differing line.
void compareGolden(const QString &name, const QByteArray &actual);

// A library sandbox (preferences, book list, database, highlights, data
// folder, fake clock) with the sync state of that installation.
class SyncSandbox : public LibrarySandbox
{
public:
    SyncSandbox();

    std::unique_ptr<SyncStateStore> state;

    // Writes a book into the list (and its file when `fileBytes` is given).
    Book addBook(const QString &id, const QByteArray &fileBytes = {}, BookFormat format = BookFormat::epub);
    Highlight highlight(const QString &id, const QString &bookId, const QString &cfi, qint64 createdMs) const;
    QStringList bookIds() const;
};

// A WebDAV credential that the in-memory drive accepts.
morvik::CloudCredential memoryCredential(const QString &workDir = QStringLiteral("/DaVerevo"));

// One installation with the reader's whole cloud sync over its own data. The
// drive is whatever `backendFactory` reaches (the in-memory drive unless set);
// `credential` is what the kit holds.
struct SyncDeviceSetup
{
    CloudBackendMaker backendFactory;
    std::chrono::milliseconds throttleInterval{0};
};

class SyncDevice
{
public:
    explicit SyncDevice(std::shared_ptr<morvik::MemoryCloudDrive> drive = std::make_shared<morvik::MemoryCloudDrive>(),
                        SyncDeviceSetup setup = {});
    ~SyncDevice();

    LibrarySandbox box;
    ReadingStatsRepository stats;
    UserActivityRepository activities;
    morvik::MemoryCredentialStore secrets;
    std::shared_ptr<morvik::MemoryCloudDrive> drive;
    std::optional<morvik::CloudCredential> credential;
    // What became of each in-memory backend made so far, newest last.
    struct BackendTrack
    {
        bool disposed = false;
        bool destroyed = false;
    };
    std::vector<std::shared_ptr<BackendTrack>> backends;
    // Uploads the in-memory drive has taken.
    int uploads() const { return drive->nextEtag - 1; }
    // Called with each new in-memory backend before it is used.
    std::function<void(morvik::MemoryCloudBackend &)> onBackend;
    std::unique_ptr<ReaderSyncServices> sync;

    ReaderSyncController &controller() { return sync->controller(); }
    SyncStateStore &state() { return sync->stateStore(); }
    BookRepository repository() { return box.repository(); }
    // Points the data layer's change slots at this device's sync.
    void activate();
    // Applies the held credential (or none) and waits for the first pass.
    void connect(int timeoutMs = 10000);
    // A manual pass over all engines, run to its end.
    void syncNow();
    // Lets queued work run (detached handlers, sweeps) for `ms` of real time.
    static void settle(int ms = 30);
};

} // namespace wren::testing
