/*
 * Syncs two devices, each with its own store and preferences, through one work folder and checks
 * that both end up showing the same records. A test edits the stores directly and then calls
 * pass() on the devices in turn, so the order of the passes decides what each one finds on the
 * drive. Times from now() settle which edit wins when both changed a record.
 */
#include "test_registry.h"

#include "peer_suite.h"
#include "sync_fixture.h"

using namespace morvik;
using namespace cloudtest;

// Two installations keep one record folder in step through each kind of drive.
class PeerSyncTest : public PeerSuite
{
    Q_OBJECT

    std::unique_ptr<Preferences> otherPreferences;
    // Not reset between tests or peers, so times keep rising. The first test takes seven ticks per
    // peer and the second three; over five peers that is at most 50, which keeps the seconds field
    // below 60.
    int tick = 0;

    // Each call opens a connection of its own, but drive and workDir are the same, which is how
    // two devices of one test meet.
    std::unique_ptr<Device> device(Preferences *preferences)
    {
        PeerSet::Connection connection = connect();
        DeviceSetup setup;
        setup.credential = connection.credential;
        setup.preferences = preferences;
        setup.workDir = workDir;
        return makeDevice(*kit, std::move(connection.backend), setup);
    }

    // Each change happens later than the one before.
    QString now() { return QStringLiteral("2025-03-08T21:07:%1.000Z").arg(++tick, 2, 10, QLatin1Char('0')); }

    static SyncResult pass(Device &d)
    {
        const auto outcome = kittest::settle(d.engine->sync(QStringLiteral("手动"), false));
        // An exception from the engine becomes a failed result, so callers can check ok() and
        // print the text.
        if (!outcome.ok()) {
            return SyncResult::failure({}, 0, wrenly::testing::errorText(outcome));
        }
        return *outcome.value;
    }

    // Two fresh installations for each test.
    void initPeerTest() override
    {
        // The kit and its preferences live as long as the class, so what the previous test left
        // has to be cleared. The second device gets a file named after the random work folder,
        // with mid(1) cutting the leading slash.
        QCoro::waitFor(kit->preferences->clear());
        otherPreferences = std::make_unique<Preferences>(kit->root.filePath(workDir.mid(1) + QStringLiteral(".json")));
    }

private Q_SLOTS:
    void twoDevicesConverge_data() { addPeerRows(); }
    void twoDevicesConverge()
    {
        auto a = device(kit->preferences.get());
        auto b = device(otherPreferences.get());
        a->store->edit(QStringLiteral("a1"), QStringLiteral("from a"), now());
        a->store->edit(QStringLiteral("a2"), QStringLiteral("also from a"), now());
        b->store->edit(QStringLiteral("b1"), QStringLiteral("from b"), now());

        QCOMPARE(pass(*a).pushed, 2);
        // The drive now holds a1 and a2, so b pulls two and pushes its own b1, which a then pulls.
        const SyncResult first = pass(*b);
        QVERIFY2(first.ok(), qPrintable(first.error.value_or(QString())));
        QCOMPARE(first.pulled, 2);
        QCOMPARE(first.pushed, 1);
        QCOMPARE(pass(*a).pulled, 1);
        QCOMPARE(a->store->visible(), b->store->visible());
        QCOMPARE(a->store->visible().size(), 3);

        // Edits on both sides, one record each, then the same record on both.
        a->store->edit(QStringLiteral("a1"), QStringLiteral("a1 edited on a"), now());
        b->store->edit(QStringLiteral("a2"), QStringLiteral("a2 edited on b"), now());
        b->store->edit(QStringLiteral("b1"), QStringLiteral("b1 edited on b"), now());
        a->store->edit(QStringLiteral("b1"), QStringLiteral("b1 edited on a, later"), now());
        // b goes first, so its older b1 is on the drive when a arrives with the later edit. The
        // extra pass of b after the loop lets it fetch what a wrote last.
        for (int round = 0; round < 2; ++round) {
            QVERIFY(pass(*b).ok());
            QVERIFY(pass(*a).ok());
        }
        QVERIFY(pass(*b).ok());
        QCOMPARE(a->store->visible(), b->store->visible());
        QCOMPARE(a->store->visible().value(QStringLiteral("b1")), QStringLiteral("b1 edited on a, later"));
        QCOMPARE(a->store->visible().value(QStringLiteral("a2")), QStringLiteral("a2 edited on b"));

        // Once in step, a pass has nothing to move: listed etags match stored ones.
        for (Device *d : {a.get(), b.get()}) {
            const SyncResult idle = pass(*d);
            QCOMPARE(idle.pulled + idle.pushed, 0);
            QCOMPARE(idle.skipped, 3);
        }
    }

    void aDeletionTravelsAndNeverComesBack_data() { addPeerRows(); }
    void aDeletionTravelsAndNeverComesBack()
    {
        auto a = device(kit->preferences.get());
        auto b = device(otherPreferences.get());
        a->store->edit(QStringLiteral("keep"), QStringLiteral("k"), now());
        a->store->edit(QStringLiteral("drop"), QStringLiteral("d"), now());
        QVERIFY(pass(*a).ok());
        QVERIFY(pass(*b).ok());
        // b must hold the record before the removal, or there would be no old copy that could
        // bring it back.
        QCOMPARE(b->store->visible().size(), 2);

        a->store->remove(QStringLiteral("drop"), now());
        // The tombstone counts as one push here and as one pull on the other side.
        QCOMPARE(pass(*a).pushed, 1);
        QCOMPARE(pass(*b).pulled, 1);
        QCOMPARE(b->store->visible(), (QMap<QString, QString>{{"keep", "k"}}));

        // Further rounds give either device the chance to upload the dropped record again.
        for (int round = 0; round < 3; ++round) {
            QVERIFY(pass(*a).ok());
            QVERIFY(pass(*b).ok());
        }
        for (Device *d : {a.get(), b.get()}) {
            QCOMPARE(d->store->visible(), (QMap<QString, QString>{{"keep", "k"}}));
            // The row is hidden from visible() but still stored, settled as a tombstone.
            QCOMPARE(d->store->find(QStringLiteral("drop"))->status, QStringLiteral("synced"));
        }
    }
};

WRENLY_TEST(PeerSyncTest)
#include "peer_sync_test.moc"
