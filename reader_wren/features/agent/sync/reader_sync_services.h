#pragma once

#include "book_file_sync_service.h"
#include "reader_sync_controller.h"
#include "sync_session_log.h"
#include "sync_state_store.h"

#include "features/agent/reader_cloud_sync.h"
#include "features/agent/reader_sync_config.h"
#include "features/agent/reading_snapshot.h"

#include "platform/credential_store.h"

#include <QObject>

#include <memory>

namespace wren {

class LibraryServices;
class ReadingStatsRepository;
class UserActivityRepository;

// The reader's cloud sync as one set of services over one installation's
// data: the sync state, the session log, the book file backup, the sync
// controller and the snapshot push. The app makes one at start-up; a test
// makes one per simulated device.
class ReaderSyncServices : public QObject
{
    Q_OBJECT
public:
    struct Inputs
    {
        // The data folder ("WrenBook": books, covers) and the folder of the
        // app's own files, where the sync state keeps its document.
        QString dataDir;
        QString stateFolder;
        morvik::Preferences *preferences = nullptr;
        morvik::CredentialStore *credentials = nullptr;
        BooksStorage *storage = nullptr;
        HighlightRepository *highlights = nullptr;
        AppDatabase *database = nullptr;
        ReadingStatsRepository *stats = nullptr;
        UserActivityRepository *activities = nullptr;
        morvik::Clock *clock = nullptr;
        // The kit's credential and its save; the kit's facade when unset.
        CloudCredentialSource credentialSource;
        ReaderCloudSync::CredentialSaver saveCredential;
        CloudBackendMaker backendFactory = createCloudBackend;
        std::chrono::milliseconds throttleInterval = morvik::SyncThrottle::kDefaultInterval;
    };

    explicit ReaderSyncServices(Inputs inputs, QObject *parent = nullptr);
    ~ReaderSyncServices() override;

    // Makes these the process's instances and fills the data layer's change
    // slots (the book list, highlights, reading sessions, activities).
    void install();
    // The library's screens read their books and notes again after a pass
    // that pulled changes, instead of at the next switch of section.
    void refreshScreensOf(LibraryServices &library);

    SyncStateStore &stateStore() { return *m_state; }
    SyncSessionLog &sessionLog() { return *m_sessionLog; }
    BookFileSyncService &bookFiles() { return *m_bookFiles; }
    ReaderSyncController &controller() { return *m_controller; }
    ReaderCloudSync &cloudSync() { return *m_cloudSync; }
    morvik::Preferences &preferences() { return *m_inputs.preferences; }
    morvik::Clock &clock() { return *m_inputs.clock; }

    // Waits, within `timeoutMs`, for the sync state to reach the disk.
    bool drain(int timeoutMs) { return m_state->flushBlocking(timeoutMs); }

private:
    Inputs m_inputs;
    std::unique_ptr<SyncStateStore> m_state;
    std::unique_ptr<SyncSessionLog> m_sessionLog;
    std::unique_ptr<BookFileSyncService> m_bookFiles;
    std::unique_ptr<ReaderSyncController> m_controller;
    std::unique_ptr<ReaderSyncConfigStore> m_configStore;
    std::unique_ptr<ReadingSnapshotBuilder> m_snapshots;
    std::unique_ptr<ReaderCloudSync> m_cloudSync;
    bool m_installed = false;
};

} // namespace wren
