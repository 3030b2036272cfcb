#pragma once

#include "../kit_fixture.h"

#include "note_records.h"

#include "cloud/engine/cloud_sync_engine.h"
#include "cloud/transport/memory_cloud_backend.h"

#include <QEventLoop>
#include <QTimer>


namespace cloudtest {

// One installation: its rows and its engine for the "notes" folder.
struct Device
{
    std::shared_ptr<NoteStore> store = std::make_shared<NoteStore>();
    std::shared_ptr<morvik::CloudSyncEngine<NoteRow>> engine;
    morvik::CloudBackend *backend = nullptr;
    std::vector<morvik::SyncSessionRecord> sessions;
    bool autoSync = true;
    // The host's session log refuses the record.
    bool failSessions = false;
};

inline morvik::CloudCredential memoryCredential()
{
    return morvik::CloudCredential(QStringLiteral("webdav"),
                                   morvik::OrderedJson{{"serverUrl", "https://dav.example.com/dav"},
                                                       {"username", "reader"},
                                                       {"password", "pw"}});
}

// How a test device differs from the plain one.
struct DeviceSetup
{
    morvik::CloudCredential credential = memoryCredential();
    morvik::SyncUiStateNotifier *notifier = nullptr;
    // Unpaced when absent.
    std::shared_ptr<morvik::SyncThrottle> throttle;
    morvik::MissingRemotePolicy policy = morvik::MissingRemotePolicy::tombstone;
    // A fresh store when absent.
    std::shared_ptr<NoteStore> store;
    // The kit's preferences when absent; another installation has its own.
    morvik::Preferences *preferences = nullptr;
    QString workDir = QStringLiteral("/DaVerevo");
};

inline std::unique_ptr<Device> makeDevice(kittest::KitFixture &kit, std::unique_ptr<morvik::CloudBackend> backend,
                                          DeviceSetup setup = {})
{
    auto device = std::make_unique<Device>();
    if (setup.store) {
        device->store = std::move(setup.store);
    }
    Device *raw = device.get();
    morvik::CloudSyncEngine<NoteRow>::Options options;
    device->backend = backend.get();
    options.backend = std::move(backend);
    options.credential = setup.credential;
    options.deviceId = QStringLiteral("device-under-test");
    options.isAutoSyncEnabled = [raw] { return raw->autoSync; };
    options.missingRemotePolicy = setup.policy;
    options.onSessionRecord = [raw](morvik::SyncSessionRecord record) -> QCoro::Task<> {
        if (raw->failSessions) {
            throw std::runtime_error("session log refused");
        }
        raw->sessions.push_back(std::move(record));
        co_return;
    };
    options.prefsKeyPrefix = QStringLiteral("notes_");
    options.remoteDir = QStringLiteral("notes");
    options.stateNotifier = setup.notifier;
    options.throttle = setup.throttle ? setup.throttle
                                      : std::make_shared<morvik::SyncThrottle>(kit.clock, std::chrono::milliseconds(0));
    options.workDir = setup.workDir;
    options.preferences = setup.preferences ? setup.preferences : kit.preferences.get();
    options.clock = &kit.clock;
    options.store = device->store;
    options.codec = std::make_shared<NoteCodec>();
    device->engine = morvik::CloudSyncEngine<NoteRow>::create(std::move(options));
    return device;
}

// Lets the event loop run for `ms` of real time (network replies arrive).
inline void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs a task to its end while the fake clock moves on, so paced and delayed
// work completes without waiting in real time.
template<typename T>
wrenly::testing::Outcome<T> drive(morvik::FakeClock &clock, QCoro::Task<T> task,
                                  std::chrono::milliseconds step = std::chrono::milliseconds(100))
{
    auto outcome = std::make_shared<std::optional<wrenly::testing::Outcome<T>>>();
    [](QCoro::Task<T> task, auto outcome) -> QCoro::Task<> {
        *outcome = co_await wrenly::testing::capture(std::move(task));
    }(std::move(task), outcome);
    while (!*outcome) {
        spin(2);
        clock.advance(step);
    }
    return std::move(**outcome);
}

} // namespace cloudtest
