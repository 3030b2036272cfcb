/*
 * Builds one installation's sync services and wires them to each other and to the data layer. The
 * constructor works in dependency order: the sync state and session log come first, the file
 * backup and the controller take plain pointers to them, and the snapshot push gets its own config
 * store and builder. install() then publishes the instances and fills the change slots, after
 * which a recorded activity leads to a scheduled push.
 */
#include "reader_sync_services.h"

#include "features/activities/user_activity_repository.h"
#include "features/library/book_repository.h"
#include "features/library/screens/library_services.h"
#include "morvik_account.h"

namespace wren {

ReaderSyncServices::ReaderSyncServices(Inputs inputs, QObject *parent)
    : QObject(parent)
    , m_inputs(std::move(inputs))
{
    // The defaults go in before any options are filled, because the file backup and the push each
    // take a copy of the credential source below.
    if (!m_inputs.credentialSource) {
        m_inputs.credentialSource = [] { return morvik::MorvikAccount::currentCredential(); };
    }
    if (!m_inputs.saveCredential) {
        m_inputs.saveCredential = [](morvik::CloudCredential credential) {
            return morvik::MorvikAccount::saveCloudCredential(std::move(credential));
        };
    }
    // The clock, like the preferences and the repositories dereferenced below, must be set and
    // must outlive this object: the services share it and do not own it.
    morvik::Clock &clock = *m_inputs.clock;
    m_state = std::make_unique<SyncStateStore>(*m_inputs.preferences, m_inputs.stateFolder, clock);
    m_sessionLog = std::make_unique<SyncSessionLog>(*m_inputs.preferences, clock);

    BookFileSyncService::Options files;
    files.dataDir = m_inputs.dataDir;
    files.storage = m_inputs.storage;
    files.stateStore = m_state.get();
    files.preferences = m_inputs.preferences;
    files.credentialSource = m_inputs.credentialSource;
    files.backendFactory = m_inputs.backendFactory;
    m_bookFiles = std::make_unique<BookFileSyncService>(std::move(files));

    ReaderSyncController::Options sync;
    sync.dataDir = m_inputs.dataDir;
    sync.preferences = m_inputs.preferences;
    sync.storage = m_inputs.storage;
    sync.highlights = m_inputs.highlights;
    sync.database = m_inputs.database;
    sync.stateStore = m_state.get();
    sync.bookFiles = m_bookFiles.get();
    sync.sessionLog = m_sessionLog.get();
    sync.clock = &clock;
    sync.backendFactory = m_inputs.backendFactory;
    sync.throttleInterval = m_inputs.throttleInterval;
    // The controller holds plain pointers to the state, the backup and the log. Members are
    // destroyed in reverse order of declaration, so it goes before all three.
    m_controller = std::make_unique<ReaderSyncController>(std::move(sync));

    m_configStore = std::make_unique<ReaderSyncConfigStore>(*m_inputs.preferences, *m_inputs.credentials);
    m_snapshots = std::make_unique<ReadingSnapshotBuilder>(*m_inputs.storage, *m_inputs.highlights, *m_inputs.stats,
                                                           *m_inputs.activities, clock);
    ReaderCloudSync::Options push;
    push.preferences = m_inputs.preferences;
    push.configStore = m_configStore.get();
    push.builder = m_snapshots.get();
    push.credentialSource = m_inputs.credentialSource;
    push.saveCredential = m_inputs.saveCredential;
    push.backendFactory = m_inputs.backendFactory;
    push.clock = &clock;
    m_cloudSync = std::make_unique<ReaderCloudSync>(std::move(push));
}

ReaderSyncServices::~ReaderSyncServices()
{
    // A set that was never installed must leave the slot alone, since it may belong to another
    // set. Emptying it here, before the members are destroyed, keeps a late activity from reaching
    // a deleted push service.
    if (m_installed) {
        UserActivityRepository::onActivityRecorded = nullptr;
    }
}

void ReaderSyncServices::install()
{
    m_installed = true;
    SyncSessionLog::setInstance(m_sessionLog.get());
    BookFileSyncService::setInstance(m_bookFiles.get());
    ReaderSyncController::setInstance(m_controller.get());
    ReaderCloudSync::setInstance(m_cloudSync.get());
    m_controller->installBridge();
    // The backup tells the book's record that it carries a file now, through
    // the same slot as every other change of a book.
    m_bookFiles->setOnBookChanged([](const QString &bookId) {
        // The slot is looked up at each call, not captured, and may be empty: the controller
        // empties it when destroyed, which happens before the backup goes.
        if (BookRepository::onBookChanged) {
            BookRepository::onBookChanged(bookId);
        }
    });
    UserActivityRepository::onActivityRecorded = [sync = m_cloudSync.get()] { sync->schedulePush(); };
}

void ReaderSyncServices::refreshScreensOf(LibraryServices &library)
{
    // Qt drops the connection when either object is destroyed. Call this once per library, as each
    // call adds another delivery of the signal.
    connect(m_controller.get(), &ReaderSyncController::changesPulled, &library, &LibraryServices::changedBySync);
}

} // namespace wren
