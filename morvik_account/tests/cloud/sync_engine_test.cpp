#include "test_registry.h"

#include "sync_fixture.h"

#include <QCoro/QCoroSignal>

using namespace morvik;
using namespace cloudtest;
using namespace std::chrono_literals;

namespace {

const QString kNotes = QStringLiteral("/DaVerevo/notes/");

void putRemote(MemoryCloudDrive &drive, const QString &name, const QByteArray &bytes, const QString &etag)
{
    drive.files.insert(kNotes + name, MemoryCloudDrive::File{bytes, etag, QDateTime::currentDateTimeUtc()});
}

QByteArray record(const QString &id, const QString &text, const QString &updatedAt, qint64 revision)
{
    return dumpJson(OrderedJson{{"id", toStd(id)}, {"text", toStd(text)}, {"updatedAt", toStd(updatedAt)},
                                {"revision", revision}, {"removed", false}});
}

NoteRow syncedRow(const QString &id, const QString &text, const QString &updatedAt, qint64 revision,
                  const QString &etag)
{
    return NoteRow{id, text, updatedAt, revision, false, QStringLiteral("synced"), etag};
}

// A latch a fake backend call can wait on, so a pass stays in flight.
class Latch : public QObject
{
    Q_OBJECT
public:
    bool open = false;
    void release()
    {
        open = true;
        Q_EMIT released();
    }
    QCoro::Task<> wait()
    {
        if (!open) {
            co_await qCoro(this, &Latch::released);
        }
    }
Q_SIGNALS:
    void released();
};

} // namespace

class SyncEngineTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<kittest::KitFixture> kit;
    std::shared_ptr<MemoryCloudDrive> drive;
    SyncUiStateNotifier *notifier = nullptr;

    std::unique_ptr<Device> device(MissingRemotePolicy policy = MissingRemotePolicy::tombstone,
                                   const CloudCredential &credential = memoryCredential())
    {
        return makeDevice(*kit, std::make_unique<MemoryCloudBackend>(drive), {credential, notifier, {}, policy});
    }

    // An engine over the rows of `d` whose credential names the server `serverUrl`.
    std::unique_ptr<Device> sameRows(Device &d, const QString &serverUrl, std::shared_ptr<MemoryCloudDrive> reached)
    {
        DeviceSetup setup;
        setup.credential = CloudCredential(QStringLiteral("webdav"), OrderedJson{{"serverUrl", toStd(serverUrl)},
                                                                                 {"username", "reader"},
                                                                                 {"password", "pw"}});
        setup.notifier = notifier;
        setup.store = d.store;
        return makeDevice(*kit, std::make_unique<MemoryCloudBackend>(std::move(reached)), setup);
    }

    static MemoryCloudBackend &memory(Device &d) { return *static_cast<MemoryCloudBackend *>(d.backend); }

    static SyncResult pass(Device &d, const QString &trigger = QStringLiteral("手动"))
    {
        auto outcome = kittest::settle(d.engine->sync(trigger, false));
        if (!outcome.ok()) {
            qWarning() << "pass threw" << wrenly::testing::errorText(outcome);
            return SyncResult::failure(trigger, 0, QStringLiteral("threw"));
        }
        return *outcome.value;
    }

    QString remoteText(const QString &id)
    {
        const auto object = parseJson(drive->files.value(kNotes + id + QStringLiteral(".json")).bytes);
        return object ? toQString(object->value("text", std::string())) : QString();
    }

private Q_SLOTS:
    void init()
    {
        kit = std::make_unique<kittest::KitFixture>();
        drive = std::make_shared<MemoryCloudDrive>();
        notifier = new SyncUiStateNotifier(this);
    }
    void cleanup()
    {
        delete notifier;
        kit.reset();
    }

    void firstPassUploadsThenNothingIsLeftToDo()
    {
        auto d = device();
        d->store->edit(QStringLiteral("a"), QStringLiteral("one"), QStringLiteral("2025-01-01T00:00:00.000Z"));
        d->store->edit(QStringLiteral("b"), QStringLiteral("two"), QStringLiteral("2025-01-01T00:00:01.000Z"));
        QList<SyncPhase> phases;
        connect(notifier, &SyncUiStateNotifier::changed, this, [&] { phases.append(notifier->value().phase); });

        const SyncResult first = pass(*d);
        QVERIFY(first.ok());
        QCOMPARE(first.pushed, 2);
        QCOMPARE(phases, (QList<SyncPhase>{SyncPhase::syncing, SyncPhase::ok}));
        QCOMPARE(remoteText(QStringLiteral("a")), QStringLiteral("one"));
        QVERIFY(d->store->find(QStringLiteral("a"))->etag);
        QCOMPARE(d->store->find(QStringLiteral("a"))->status, QStringLiteral("synced"));

        const SyncResult second = pass(*d);
        QCOMPARE(second.skipped, 2);
        QCOMPARE(second.pulled + second.pushed, 0);
        QCOMPARE(memory(*d).downloadCalls, 0);
        // The backend hears of each pass: what it knows of folders lasts one pass.
        QCOMPARE(memory(*d).passes, 2);
        QCOMPARE(notifier->value(), SyncUiState::idle());

        QCOMPARE(d->sessions.size(), size_t(2));
        QCOMPARE(d->sessions[0].backend, QStringLiteral("webdav · dav.example.com"));
        QCOMPARE(d->sessions[0].trigger, QStringLiteral("手动"));
        QVERIFY(d->sessions[0].ok);
        QCOMPARE(d->sessions[0].startedAt, kit->clock.now());
        QCOMPARE(kit->preferences->getString(QStringLiteral("notes_last_sync_at")),
                 std::optional<QString>(kit->clock.now().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))));
        QCOMPARE(kit->preferences->getString(QStringLiteral("notes_sync_backend_fp")),
                 std::optional<QString>(QStringLiteral("webdav|https://dav.example.com/dav|reader|||/DaVerevo")));
    }

    void newerSideWins_data()
    {
        QTest::addColumn<QString>("localStatus");
        QTest::addColumn<QString>("localUpdatedAt");
        QTest::addColumn<int>("localRevision");
        QTest::addColumn<QString>("remoteUpdatedAt");
        QTest::addColumn<int>("remoteRevision");
        QTest::addColumn<QString>("winner");
        QTest::addColumn<QString>("localText");
        const QString t1 = QStringLiteral("2025-01-01T00:00:01.000Z");
        const QString t2 = QStringLiteral("2025-01-01T00:00:02.000Z");
        QTest::newRow("pending beats a newer remote") << "pending" << t1 << 1 << t2 << 9 << "local" << "local";
        QTest::newRow("later local updatedAt") << "synced" << t2 << 1 << t1 << 9 << "local" << "local";
        QTest::newRow("later remote updatedAt") << "synced" << t1 << 9 << t2 << 1 << "remote" << "local";
        QTest::newRow("tie, higher local revision") << "synced" << t1 << 4 << t1 << 3 << "local" << "local";
        QTest::newRow("tie, higher remote revision") << "synced" << t1 << 3 << t1 << 4 << "remote" << "local";
        // Equal stamps and revisions: both devices keep the record that sorts
        // last, whichever side holds it, or each would keep its own for good.
        QTest::newRow("exact tie, remote sorts last") << "synced" << t1 << 3 << t1 << 3 << "remote" << "local";
        QTest::newRow("exact tie, local sorts last") << "synced" << t1 << 3 << t1 << 3 << "local" << "zzz";
    }
    void newerSideWins()
    {
        QFETCH(QString, localStatus);
        QFETCH(QString, localUpdatedAt);
        QFETCH(int, localRevision);
        QFETCH(QString, remoteUpdatedAt);
        QFETCH(int, remoteRevision);
        QFETCH(QString, winner);
        QFETCH(QString, localText);

        auto d = device();
        d->store->rows.push_back(NoteRow{QStringLiteral("a"), localText, localUpdatedAt, localRevision,
                                         false, localStatus, QStringLiteral("old")});
        putRemote(*drive, QStringLiteral("a.json"),
                  record(QStringLiteral("a"), QStringLiteral("remote"), remoteUpdatedAt, remoteRevision),
                  QStringLiteral("new"));

        const SyncResult result = pass(*d);
        QVERIFY(result.ok());
        if (winner == QLatin1String("local")) {
            QCOMPARE(result.pulled, 0);
            QCOMPARE(result.pushed, 1);
            QCOMPARE(remoteText(QStringLiteral("a")), localText);
            QCOMPARE(d->store->find(QStringLiteral("a"))->text, localText);
        } else {
            QCOMPARE(result.pulled, 1);
            QCOMPARE(result.pushed, 0);
            QCOMPARE(d->store->find(QStringLiteral("a"))->text, QStringLiteral("remote"));
            QCOMPARE(d->store->find(QStringLiteral("a"))->etag, std::optional<QString>(QStringLiteral("new")));
        }
    }

    void anUnchangedFileIsNeitherDownloadedNorBlocksThePush()
    {
        auto d = device();
        d->store->rows.push_back(NoteRow{QStringLiteral("a"), QStringLiteral("edited"), QStringLiteral("2025-01-02"), 2,
                                         false, QStringLiteral("pending"), QStringLiteral("e1")});
        putRemote(*drive, QStringLiteral("a.json"), record(QStringLiteral("a"), QStringLiteral("x"), "2025-01-01", 1),
                  QStringLiteral("e1"));
        // Another client's record under a file name that is not its id.
        putRemote(*drive, QStringLiteral("b.json"), record(QStringLiteral("c"), QStringLiteral("x"), "2025-01-01", 1),
                  QStringLiteral("e2"));

        const SyncResult result = pass(*d);
        QCOMPARE(result.skipped, 1);
        QCOMPARE(result.pushed, 1);
        QCOMPARE(result.pulled, 0);
        QCOMPARE(memory(*d).downloadCalls, 1);
        QCOMPARE(remoteText(QStringLiteral("a")), QStringLiteral("edited"));
        QVERIFY(!d->store->find(QStringLiteral("c")));
        QVERIFY(!kit->logMessages(QStringLiteral("Sync/notes")).join('\n').contains(QStringLiteral("id=b ")));
    }

    void aPoisonRecordIsSkippedAndThePassGoesOn()
    {
        auto d = device();
        putRemote(*drive, QStringLiteral("bad-revision.json"),
                  R"({"id":"bad-revision","text":"x","updatedAt":"2025","revision":"three"})", "p1");
        putRemote(*drive, QStringLiteral("bad-type.json"),
                  R"({"id":"bad-type","text":42,"updatedAt":"2025","revision":1})", "p2");
        putRemote(*drive, QStringLiteral("bad-json.json"), "{\"id\":", "p3");
        putRemote(*drive, QStringLiteral("bad-utf8.json"), "{\"id\":\"bad-utf8\",\"text\":\"\xff\"}", "p4");
        putRemote(*drive, QStringLiteral("array.json"), "[1,2]", "p5");
        putRemote(*drive, QStringLiteral("good.json"), record(QStringLiteral("good"), QStringLiteral("ok"), "2025", 1),
                  "p6");

        for (int round = 0; round < 2; ++round) {
            const SyncResult result = pass(*d);
            QVERIFY2(result.ok(), qPrintable(result.error.value_or(QString())));
            QCOMPARE(result.pulled, round == 0 ? 1 : 0);
        }
        QCOMPARE(d->store->visible(), (QMap<QString, QString>{{"good", "ok"}}));
        const QStringList warnings = kit->logMessages(QStringLiteral("Sync"));
        for (const char *id : {"bad-revision", "bad-type", "bad-json", "bad-utf8", "array"}) {
            QVERIFY2(warnings.contains(QStringLiteral("远端记录解析失败，跳过不覆盖: ") + QLatin1String(id)), id);
        }
        const QString decisions = kit->logMessages(QStringLiteral("Sync/notes")).join('\n');
        QVERIFY(decisions.contains(QStringLiteral("id=bad-type action=decode_error reason=invalid_record")));
        QVERIFY(decisions.contains(QStringLiteral("id=bad-json action=decode_error reason=invalid_json")));
    }

    void aFailedDownloadOrUploadSkipsOnlyItsRecord()
    {
        auto d = device();
        d->store->edit(QStringLiteral("up"), QStringLiteral("u"), QStringLiteral("2025"));
        d->store->edit(QStringLiteral("up2"), QStringLiteral("u2"), QStringLiteral("2025"));
        putRemote(*drive, QStringLiteral("down.json"), record(QStringLiteral("down"), "d", "2025", 1), "d1");
        putRemote(*drive, QStringLiteral("down2.json"), record(QStringLiteral("down2"), "d2", "2025", 1), "d2");
        memory(*d).beforeCall = [](QString operation, QString path) -> QCoro::Task<> {
            if (path.endsWith(QLatin1String("/down.json")) || path.endsWith(QLatin1String("/up.json"))) {
                throw std::runtime_error("HTTP 500");
            }
            co_return;
        };
        const SyncResult result = pass(*d);
        QVERIFY(result.ok());
        QCOMPARE(result.pulled, 1);
        QCOMPARE(result.pushed, 1);
        QCOMPARE(d->store->find(QStringLiteral("up"))->status, QStringLiteral("pending"));
        const QStringList warnings = kit->logMessages(QStringLiteral("Sync"));
        QVERIFY(warnings.contains(QStringLiteral("下载失败跳过 down: HTTP 500")));
        QVERIFY(warnings.contains(QStringLiteral("推送失败跳过 up: HTTP 500")));
    }

    // The other device's newer edit is on the drive but cannot be read this
    // pass: the pending one waits instead of going up over it unseen, and goes
    // up once a pass has compared the two.
    void aPendingRecordWaitsForARemoteVersionItCouldNotRead()
    {
        auto d = device();
        d->store->rows.push_back(syncedRow(QStringLiteral("a"), QStringLiteral("old"), "2025-01-01T00:00:00.000Z", 1, "e1"));
        d->store->edit(QStringLiteral("a"), QStringLiteral("mine"), QStringLiteral("2025-01-01T00:00:01.000Z"));
        putRemote(*drive, QStringLiteral("a.json"), record(QStringLiteral("a"), "theirs", "2025-01-01T00:00:05.000Z", 2),
                  QStringLiteral("e-theirs"));
        memory(*d).beforeCall = [](QString operation, QString path) -> QCoro::Task<> {
            if (operation == QLatin1String("download") && path.endsWith(QLatin1String("/a.json"))) {
                throw std::runtime_error("云盘超时");
            }
            co_return;
        };
        QCOMPARE(pass(*d).pushed, 0);
        QCOMPARE(drive->files.value(kNotes + QStringLiteral("a.json")).etag, QStringLiteral("e-theirs"));
        QCOMPARE(d->store->find(QStringLiteral("a"))->status, QStringLiteral("pending"));

        memory(*d).beforeCall = {};
        QCOMPARE(pass(*d).pushed, 1);
        const auto uploaded = parseJson(drive->files.value(kNotes + QStringLiteral("a.json")).bytes);
        QCOMPARE(toQString(uploaded->value("text", std::string())), QStringLiteral("mine"));
        QVERIFY(toQString(uploaded->value("updatedAt", std::string())) > QStringLiteral("2025-01-01T00:00:05.000Z"));
    }

    void anEditDuringItsUploadIsNotLost()
    {
        auto d = device();
        d->store->edit(QStringLiteral("a"), QStringLiteral("first"), QStringLiteral("2025-01-01T00:00:00.000Z"));
        bool edited = false;
        memory(*d).afterUpload = [&](const QString &) {
            if (!edited) {
                edited = true;
                d->store->edit(QStringLiteral("a"), QStringLiteral("second"), QStringLiteral("2025-01-01T00:00:05.000Z"));
            }
        };
        QCOMPARE(pass(*d).pushed, 1);
        QCOMPARE(remoteText(QStringLiteral("a")), QStringLiteral("first"));
        QCOMPARE(d->store->find(QStringLiteral("a"))->status, QStringLiteral("pending"));

        QCOMPARE(pass(*d).pushed, 1);
        QCOMPARE(remoteText(QStringLiteral("a")), QStringLiteral("second"));
        QCOMPARE(d->store->find(QStringLiteral("a"))->status, QStringLiteral("synced"));
    }

    void missingRemoteFiles()
    {
        for (const MissingRemotePolicy policy : {MissingRemotePolicy::tombstone, MissingRemotePolicy::selfHeal}) {
            drive = std::make_shared<MemoryCloudDrive>();
            auto d = device(policy);
            d->store->rows.push_back(syncedRow(QStringLiteral("gone"), QStringLiteral("g"), "2025", 1, "e-gone"));
            d->store->rows.push_back(syncedRow(QStringLiteral("kept"), QStringLiteral("k"), "2025", 1, "e-kept"));
            d->store->rows.push_back(NoteRow{QStringLiteral("never"), {}, "2025", 2, true, QStringLiteral("pending"), {}});
            // Synced once, but never with this drive: its absence says nothing.
            d->store->rows.push_back(NoteRow{QStringLiteral("unconfirmed"), QStringLiteral("u"), "2025", 1, false,
                                             QStringLiteral("synced"), {}});
            putRemote(*drive, QStringLiteral("kept.json"), record(QStringLiteral("kept"), "k", "2025", 1), "e-kept");

            const SyncResult result = pass(*d);
            QVERIFY(result.ok());
            // A deletion of something the folder never had is never uploaded.
            QVERIFY(!drive->files.contains(kNotes + QStringLiteral("never.json")));
            QCOMPARE(d->store->find(QStringLiteral("never"))->status, QStringLiteral("pending"));
            QCOMPARE(remoteText(QStringLiteral("unconfirmed")), QStringLiteral("u"));
            QVERIFY(!d->store->find(QStringLiteral("unconfirmed"))->removed);
            if (policy == MissingRemotePolicy::tombstone) {
                QCOMPARE(result.removed, 1);
                QCOMPARE(result.pushed, 1);
                QVERIFY(d->store->find(QStringLiteral("gone"))->removed);
            } else {
                QCOMPARE(result.removed, 0);
                QCOMPARE(result.pushed, 2);
                QCOMPARE(remoteText(QStringLiteral("gone")), QStringLiteral("g"));
            }
        }
    }

    void aListingCutShortDeletesNothing_data()
    {
        QTest::addColumn<int>("missing");
        QTest::addColumn<bool>("refused");
        QTest::newRow("a few files gone: deleted elsewhere") << 10 << false;
        QTest::newRow("too many gone: the listing is cut short") << 11 << true;
    }
    void aListingCutShortDeletesNothing()
    {
        QFETCH(int, missing);
        QFETCH(bool, refused);
        auto d = device();
        d->store->rows.push_back(syncedRow(QStringLiteral("kept"), QStringLiteral("k"), "2025", 1, "e-kept"));
        putRemote(*drive, QStringLiteral("kept.json"), record(QStringLiteral("kept"), "k", "2025", 1), "e-kept");
        for (int i = 0; i < missing; ++i) {
            const QString id = QStringLiteral("n%1").arg(i);
            d->store->rows.push_back(syncedRow(id, QStringLiteral("x"), "2025", 1, QStringLiteral("e-") + id));
        }

        const SyncResult result = pass(*d);
        if (refused) {
            QCOMPARE(result.error,
                     std::optional<QString>(QStringLiteral("云端列表缺少 11 条已同步的记录，可能不完整，已中止同步（防误删保护）")));
            QCOMPARE(d->store->visible().size(), missing + 1);
            QCOMPARE(notifier->value().phase, SyncPhase::failed);
        } else {
            QVERIFY(result.ok());
            QCOMPARE(result.removed, missing);
            QCOMPARE(d->store->visible().size(), 1);
        }
    }

    void etagsThatChangeWithoutTheContentMoveNothing()
    {
        auto d = device();
        d->store->edit(QStringLiteral("a"), QStringLiteral("one"), QStringLiteral("2025-01-01T00:00:00.000Z"));
        d->store->edit(QStringLiteral("b"), QStringLiteral("two"), QStringLiteral("2025-01-01T00:00:01.000Z"));
        QCOMPARE(pass(*d).pushed, 2);
        // The server hands out new etags for the same bytes.
        for (auto it = drive->files.begin(); it != drive->files.end(); ++it) {
            it->etag += QStringLiteral("-again");
        }
        const int uploads = drive->nextEtag;

        const SyncResult result = pass(*d);
        QVERIFY(result.ok());
        QCOMPARE(result.pushed + result.pulled, 0);
        QCOMPARE(result.skipped, 2);
        QCOMPARE(drive->nextEtag, uploads);
        QCOMPARE(d->store->find(QStringLiteral("a"))->etag, drive->files.value(kNotes + QStringLiteral("a.json")).etag);
        QCOMPARE(d->store->find(QStringLiteral("a"))->status, QStringLiteral("synced"));

        // Recorded: the next pass downloads nothing.
        const int downloads = memory(*d).downloadCalls;
        QCOMPARE(pass(*d).skipped, 2);
        QCOMPARE(memory(*d).downloadCalls, downloads);
    }

    void aPendingRecordGoesUpStampedAfterTheRemoteOne()
    {
        auto d = device();
        d->store->edit(QStringLiteral("a"), QStringLiteral("mine"), QStringLiteral("2025-01-01T00:00:01.000Z"));
        putRemote(*drive, QStringLiteral("a.json"), record(QStringLiteral("a"), "theirs", "2025-01-01T00:00:05.000Z", 4),
                  QStringLiteral("e-theirs"));

        QCOMPARE(pass(*d).pushed, 1);
        const auto uploaded = parseJson(drive->files.value(kNotes + QStringLiteral("a.json")).bytes);
        QCOMPARE(toQString(uploaded->value("text", std::string())), QStringLiteral("mine"));
        // A device that holds the remote version takes this one: it is newer.
        QVERIFY(toQString(uploaded->value("updatedAt", std::string())) > QStringLiteral("2025-01-01T00:00:05.000Z"));
        QCOMPARE(d->store->find(QStringLiteral("a"))->status, QStringLiteral("synced"));
    }

    void emptyFolderGuard_data()
    {
        QTest::addColumn<QStringList>("remoteNames");
        QTest::newRow("nothing") << QStringList{};
        QTest::newRow("only a sub-folder") << QStringList{"archive/old.json"};
        QTest::newRow("only the probe file") << QStringList{".sync_test"};
        QTest::newRow("only other files") << QStringList{"notes.json.bak", "readme.txt"};
    }
    void emptyFolderGuard()
    {
        QFETCH(QStringList, remoteNames);
        for (const QString &name : remoteNames) {
            putRemote(*drive, name, "{}", QStringLiteral("x"));
        }
        auto d = device();
        d->store->rows.push_back(syncedRow(QStringLiteral("a"), QStringLiteral("kept"), "2025", 1, "e1"));
        d->store->edit(QStringLiteral("b"), QStringLiteral("new"), QStringLiteral("2025"));
        const auto before = drive->files.keys();

        const SyncResult result = pass(*d);
        QCOMPARE(result.error, std::optional<QString>(QStringLiteral("云端目录为空，已中止同步（防误删保护）")));
        QCOMPARE(result.pulled + result.pushed + result.removed, 0);
        QCOMPARE(d->store->visible(), (QMap<QString, QString>{{"a", "kept"}, {"b", "new"}}));
        QCOMPARE(drive->files.keys(), before);
        QCOMPARE(notifier->value().phase, SyncPhase::failed);
        QCOMPARE(d->sessions.size(), size_t(1));
        QVERIFY(!d->sessions[0].ok);
        QCOMPARE(d->engine->gate().backoff(), 0ms);
        QVERIFY(!kit->preferences->contains(QStringLiteral("notes_last_sync_at")));
        QVERIFY(kit->logMessages(QStringLiteral("Sync")).contains(
            QStringLiteral("云端目录为空但本地有 1 条已同步数据，中止以防误删")));
    }

    void aNewDriveGetsEverythingUploaded()
    {
        auto d = device();
        d->store->edit(QStringLiteral("a"), QStringLiteral("x"), QStringLiteral("2025"));
        QCOMPARE(pass(*d).pushed, 1);

        // Same rows, another drive: every etag means nothing there.
        auto moved = sameRows(*d, QStringLiteral("https://other.example.com"), std::make_shared<MemoryCloudDrive>());
        const SyncResult result = pass(*moved);
        QVERIFY(result.ok());
        QCOMPARE(result.pushed, 1);
        QVERIFY(kit->preferences->getString(QStringLiteral("notes_sync_backend_fp"))->contains(QStringLiteral("other")));
    }

    void anotherDriveIsComparedBeforeAnythingGoesUp()
    {
        auto d = device();
        d->store->edit(QStringLiteral("stale"), QStringLiteral("old"), QStringLiteral("2025-01-01T00:00:01.000Z"));
        d->store->edit(QStringLiteral("mine"), QStringLiteral("only here"), QStringLiteral("2025-01-01T00:00:01.000Z"));
        QCOMPARE(pass(*d).pushed, 2);

        // The other drive has a newer copy of one record, written by another device.
        auto other = std::make_shared<MemoryCloudDrive>();
        other->files.insert(kNotes + QStringLiteral("stale.json"),
                            MemoryCloudDrive::File{record(QStringLiteral("stale"), "newer", "2025-01-01T00:00:09.000Z", 5),
                                                   QStringLiteral("o1"), QDateTime::currentDateTimeUtc()});
        auto moved = sameRows(*d, QStringLiteral("https://other.example.com"), other);
        const SyncResult result = pass(*moved);
        QVERIFY(result.ok());
        QCOMPARE(result.pulled, 1);
        QCOMPARE(result.pushed, 1);
        QCOMPARE(d->store->find(QStringLiteral("stale"))->text, QStringLiteral("newer"));
        QVERIFY(other->files.contains(kNotes + QStringLiteral("mine.json")));
    }

    void aCosmeticAddressEditKeepsTheEtags()
    {
        auto d = device();
        d->store->edit(QStringLiteral("a"), QStringLiteral("x"), QStringLiteral("2025"));
        QCOMPARE(pass(*d).pushed, 1);

        auto edited = sameRows(*d, QStringLiteral("HTTPS://Dav.Example.com:443/dav/"), drive);
        const SyncResult result = pass(*edited);
        QCOMPARE(result.skipped, 1);
        QCOMPARE(memory(*edited).downloadCalls, 0);
        QCOMPARE(result.pushed, 0);
        QVERIFY(d->store->find(QStringLiteral("a"))->etag);
    }

    void aPassAskedForWhileBusyRunsOnceMoreAfterwards()
    {
        auto d = device();
        d->store->edit(QStringLiteral("a"), QStringLiteral("x"), QStringLiteral("2025"));
        Latch latch;
        memory(*d).beforeCall = [&latch](QString operation, QString) -> QCoro::Task<> {
            if (operation == QLatin1String("list")) {
                co_await latch.wait();
            }
        };
        auto running = d->engine->sync(QStringLiteral("手动"), false);
        QVERIFY(d->engine->isBusy());
        for (int i = 0; i < 3; ++i) {
            const SyncResult busy = pass(*d);
            QCOMPARE(busy, SyncResult::busy());
            QCOMPARE(busy.error, std::optional<QString>(QStringLiteral("上一次同步还在进行")));
        }
        latch.release();
        QVERIFY(QCoro::waitFor(std::move(running)).ok());
        QCOMPARE(d->sessions.size(), size_t(1));

        kit->clock.advance(299ms);
        QCOMPARE(d->sessions.size(), size_t(1));
        kit->clock.advance(1ms);
        QTRY_COMPARE(d->sessions.size(), size_t(2));
        QCOMPARE(d->sessions[1].trigger, QStringLiteral("自动"));
        kit->clock.advance(10s);
        QCOMPARE(d->sessions.size(), size_t(2));
    }

    void automaticPassesAreDebouncedAndGated()
    {
        auto d = device();
        d->store->edit(QStringLiteral("a"), QStringLiteral("x"), QStringLiteral("2025"));
        d->engine->scheduleAutoSync();
        kit->clock.advance(1000ms);
        d->engine->scheduleAutoSync();
        kit->clock.advance(1499ms);
        QCOMPARE(d->sessions.size(), size_t(0));
        kit->clock.advance(1ms);
        QTRY_COMPARE(d->sessions.size(), size_t(1));
        QCOMPARE(notifier->value().quiet, true);

        // The next automatic pass waits for the 30 s gap.
        d->engine->scheduleAutoSync();
        kit->clock.advance(1500ms);
        kit->clock.advance(27'000ms);
        QCOMPARE(d->sessions.size(), size_t(1));
        kit->clock.advance(1'500ms);
        QTRY_COMPARE(d->sessions.size(), size_t(2));

        d->autoSync = false;
        d->engine->scheduleAutoSync();
        kit->clock.advance(60s);
        QCOMPARE(d->sessions.size(), size_t(2));
    }

    void aFailedPassBacksOffAutomaticPasses()
    {
        auto d = device();
        memory(*d).beforeCall = [](QString operation, QString) -> QCoro::Task<> {
            throw std::runtime_error("boom");
            co_return;
        };
        const SyncResult failed = pass(*d);
        QCOMPARE(failed.error, std::optional<QString>(QStringLiteral("boom")));
        QCOMPARE(notifier->value().phase, SyncPhase::failed);
        QCOMPARE(d->engine->gate().backoff(), 2s);
        QVERIFY(kit->logMessages(QStringLiteral("Sync")).contains(QStringLiteral("同步失败")));
        QVERIFY(!kit->preferences->contains(QStringLiteral("notes_last_sync_at")));

        // While backing off, automatic passes only re-arm.
        d->engine->scheduleAutoSync();
        kit->clock.advance(1500ms + 1900ms);
        QCOMPARE(d->sessions.size(), size_t(1));
        memory(*d).beforeCall = {};
        QVERIFY(pass(*d).ok());
        QCOMPARE(d->engine->gate().backoff(), 0ms);
    }

    void disposingDuringAPassLetsItFinish()
    {
        auto d = device();
        d->store->edit(QStringLiteral("a"), QStringLiteral("x"), QStringLiteral("2025"));
        Latch latch;
        auto *backend = &memory(*d);
        backend->beforeCall = [&latch](QString operation, QString) -> QCoro::Task<> {
            if (operation == QLatin1String("upload")) {
                co_await latch.wait();
            }
        };
        auto running = d->engine->sync(QStringLiteral("手动"), false);
        QCOMPARE(pass(*d), SyncResult::busy());
        d->engine->dispose();
        d->engine.reset();
        QVERIFY(!backend->isDisposed());
        latch.release();
        const auto outcome = QCoro::waitFor(kittest::capture(std::move(running)));
        QVERIFY(outcome.ok());
        QCOMPARE(outcome.value->pushed, 1);
        QCOMPARE(d->store->find(QStringLiteral("a"))->status, QStringLiteral("synced"));
    }

    void aFailingSessionLogReachesTheCaller()
    {
        auto d = device();
        d->failSessions = true;
        const auto outcome = kittest::settle(d->engine->sync(QStringLiteral("手动"), false));
        QCOMPARE(wrenly::testing::errorText(outcome), QStringLiteral("session log refused"));
        QVERIFY(!d->engine->isBusy());
        d->failSessions = false;
        QVERIFY(pass(*d).ok());
    }

    void callsArePacedThroughTheThrottle()
    {
        DeviceSetup setup;
        setup.notifier = notifier;
        setup.throttle = std::make_shared<SyncThrottle>(kit->clock);
        auto backend = std::make_unique<MemoryCloudBackend>(drive);
        // When each call started, on the fake clock: what follows the last
        // call depends on how busy the machine is, the gaps between calls not.
        auto startedAt = std::make_shared<QList<qint64>>();
        backend->beforeCall = [clock = &kit->clock, startedAt](QString, QString) -> QCoro::Task<> {
            startedAt->append(clock->monotonicMs());
            co_return;
        };
        auto d = makeDevice(*kit, std::move(backend), setup);
        for (const char *id : {"a", "b", "c"}) {
            d->store->edit(QString::fromLatin1(id), QStringLiteral("x"), QStringLiteral("2025"));
        }
        const auto outcome = cloudtest::drive(kit->clock, d->engine->sync(QStringLiteral("手动"), false), 10ms);
        QVERIFY(outcome.ok());
        QCOMPARE(outcome.value->pushed, 3);
        // One listing and three uploads, each 700 ms after the one before.
        QCOMPARE(startedAt->size(), 4);
        for (qsizetype i = 1; i < startedAt->size(); ++i) {
            const qint64 gap = startedAt->at(i) - startedAt->at(i - 1);
            QVERIFY2(gap >= 700 && gap < 700 + 100, qPrintable(QString::number(gap)));
        }
    }
};

WRENLY_TEST(SyncEngineTest)
#include "sync_engine_test.moc"
