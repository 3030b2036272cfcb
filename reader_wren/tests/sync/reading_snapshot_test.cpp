/*
 * Exercises the reading snapshot, its upload and the settings behind it. The golden and
 * empty-library tests build a snapshot from a sandboxed library and compare its JSON. The push
 * tests drive the cloud sync object against an in-memory drive and count uploads. The settings
 * tests put configuration text in the preferences and look at the credential or the error that
 * results. QCoro::waitFor blocks until a coroutine is done, while work started by a timer needs
 * the fake clock advanced and the event loop run before it can be checked.
 */
#include "test_registry.h"

#include "sync_test_support.h"

#include "features/agent/reader_cloud_sync.h"
#include "features/agent/reading_snapshot.h"

#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>

using namespace wren;
using namespace wren::testing;
using morvik::OrderedJson;

namespace {

// The times in the golden test are offsets from this instant. It falls on 8 March both in UTC and
// in Shanghai, in line with the date text given to the sessions and activities.
const qint64 kSnapshotT0 = 1741439265120; // 2025-03-08T13:07:45.120Z, 21:07 in Shanghai

QDateTime snapshotAt(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms);
}

// The end is derived from the start: 300 seconds from T0 - 600,000 ms ends at T0 - 300,000 ms. The
// date is stored as passed and not checked against startMs, so the caller has to keep the two in
// agreement.
void insertSession(LibrarySandbox &box, const QString &id, const QString &date, qint64 startMs, qint64 seconds, qint64 pages)
{
    ReadingSessionsCompanion row;
    row.id = id;
    row.bookId = QStringLiteral("b1");
    row.bookTitle = QStringLiteral("菜根谭");
    row.date = date;
    row.startMs = startMs;
    row.endMs = startMs + seconds * 1000;
    row.durationSeconds = seconds;
    row.pagesTurned = pages;
    QCoro::waitFor(box.database->insert(row));
}

// The payload goes in as raw text without being parsed here, which lets a test store broken JSON.
// std::nullopt stands for an activity without a payload.
void insertActivity(LibrarySandbox &box, const QString &id, qint64 ms, std::optional<QString> payload)
{
    UserActivitiesCompanion row;
    row.id = id;
    row.type = QStringLiteral("spark_highlight");
    row.bookId = std::optional<QString>(QStringLiteral("b1"));
    row.bookTitle = std::optional<QString>(QStringLiteral("菜根谭"));
    row.date = QStringLiteral("2025-03-08");
    row.timestampMs = ms;
    row.summary = QStringLiteral("划线：咬得菜根");
    row.payloadJson = payload;
    QCoro::waitFor(box.database->insert(row));
}

// The clock moves in a single jump. The event loop has to run afterwards, because timers that
// became due and the coroutines they start make progress there.
void advanceDeviceClock(SyncDevice &d, std::chrono::milliseconds by)
{
    d.box.clock.advance(by);
    SyncDevice::settle(30);
}

// Gives the raw stored text, so a test can search it for something that should be gone. An absent
// key reads as an empty string.
QString storedConfig(SyncDevice &d)
{
    return d.box.preferences->getString(ReaderSyncConfigStore::kConfigKey).value_or(QString());
}

} // namespace

class ReadingSnapshotTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Rows go in out of order, b2 before b1 and rs-2 before rs-1, so the golden file pins the
    // order of the lists in the output as well as their content.
    void theSnapshotMatchesTheGoldenBytes()
    {
        SyncDevice d;
        Book read;
        read.id = QStringLiteral("b1");
        read.title = QStringLiteral("菜根谭");
        read.author = QStringLiteral("洪应明");
        read.filePath = QStringLiteral("/x/b1.epub");
        // 86'400'000 ms is one day, and the 3'600'000 ms used for the second book is one hour. The
        // unread book is therefore the one added later.
        read.addedAt = snapshotAt(kSnapshotT0 - 86'400'000);
        read.lastReadAt = snapshotAt(kSnapshotT0);
        read.lastPercentage = 0.5;
        // Starts as a full copy, so whatever is not set again below, such as the file path, is the
        // same as in the first book.
        Book unread = read;
        unread.id = QStringLiteral("b2");
        unread.title = QStringLiteral("未读");
        unread.author.clear();
        unread.addedAt = snapshotAt(kSnapshotT0 - 3'600'000);
        unread.lastReadAt.reset();
        unread.lastPercentage = 0;
        QCoro::waitFor(d.repository().saveBooks({unread, read}));

        Highlight h;
        h.id = QStringLiteral("hl-1");
        h.bookId = QStringLiteral("b1");
        h.cfiRange = QStringLiteral("epubcfi(/6/4!/4/2,/1:0,/1:4)");
        h.text = QStringLiteral("咬得菜根");
        h.chapterTitle = QStringLiteral("第一章");
        h.percentage = 0.25;
        h.type = HighlightType::straight;
        h.color = HighlightColor::red;
        // The highlight, its note and its update lie one millisecond apart (T0, T0 + 1, T0 + 2).
        // Mixing up two of these fields would thus change the golden text.
        h.notes = {HighlightNote{QStringLiteral("n-1"), QStringLiteral("想法"), snapshotAt(kSnapshotT0 + 1), std::nullopt}};
        h.createdAt = snapshotAt(kSnapshotT0);
        h.updatedAt = snapshotAt(kSnapshotT0 + 2);
        QCoro::waitFor(d.box.highlights->upsertSilent(QStringLiteral("b1"), h));
        // The second highlight covers the other branch of several fields: a PDF position, another
        // origin, no notes and no update time.
        Highlight thought = h;
        thought.id = QStringLiteral("hl-page-1");
        thought.cfiRange = QStringLiteral("pdf:p=3");
        thought.origin = HighlightOrigin::chapter;
        thought.notes.clear();
        thought.updatedAt.reset();
        thought.createdAt = snapshotAt(kSnapshotT0 + 5);
        QCoro::waitFor(d.box.highlights->upsertSilent(QStringLiteral("b1"), thought));

        // Two of the three sessions share 8 March, with 300 + 60 = 360 seconds and 4 + 1 = 5 pages
        // between them; 7 March has one session of 120 seconds and 2 pages. A list by day
        // therefore has something to add up.
        insertSession(d.box, QStringLiteral("rs-2"), QStringLiteral("2025-03-08"), kSnapshotT0 - 600'000, 300, 4);
        insertSession(d.box, QStringLiteral("rs-1"), QStringLiteral("2025-03-07"), kSnapshotT0 - 86'400'000, 120, 2);
        insertSession(d.box, QStringLiteral("rs-3"), QStringLiteral("2025-03-08"), kSnapshotT0 - 200'000, 60, 1);
        // The four payloads are an object, an array, text that is not valid JSON, and none.
        // Building the snapshot has to get through each of them without failing.
        insertActivity(d.box, QStringLiteral("a-1"), kSnapshotT0 - 3, QStringLiteral(R"({"highlightId":"hl-1"})"));
        insertActivity(d.box, QStringLiteral("a-2"), kSnapshotT0 - 2, QStringLiteral("[1,2]"));
        insertActivity(d.box, QStringLiteral("a-3"), kSnapshotT0 - 1, QStringLiteral("{broken"));
        insertActivity(d.box, QStringLiteral("a-4"), kSnapshotT0, std::nullopt);
        // The builder reads the time from this clock. Setting it makes the output repeatable, and
        // a minute past T0 keeps it distinct from the stored times.
        d.box.clock.setNowMs(kSnapshotT0 + 60'000);

        ReadingSnapshotBuilder builder(*d.box.storage, *d.box.highlights, d.stats, d.activities, d.box.clock);
        compareGolden(QStringLiteral("reading_snapshot.json"), QCoro::waitFor(builder.buildEncoded()));
    }

    void anEmptyLibraryHasEmptyLists()
    {
        SyncDevice d;
        ReadingSnapshotBuilder builder(*d.box.storage, *d.box.highlights, d.stats, d.activities, d.box.clock);
        const ReadingSnapshot snapshot = QCoro::waitFor(builder.build());
        // An empty array is not equal to null, so a list that was left out or written as null
        // fails this comparison.
        for (const char *key : {"books", "sessions", "sessionsDaily", "activities"}) {
            QCOMPARE(snapshot.toJson()[key], OrderedJson::array());
        }
        QVERIFY(snapshot.encode().endsWith("}\n"));
    }

    void aBurstOfActivityPushesOnceThreeSecondsAfterTheLast()
    {
        // The ten calls come 200 ms apart, so the loop ends 200 ms after the last one. Another
        // 2,900 ms makes 3,100 ms of quiet, just past the three-second delay.
        SyncDevice d;
        d.credential = memoryCredential();
        for (int i = 0; i < 10; ++i) {
            d.sync->cloudSync().schedulePush();
            advanceDeviceClock(d, std::chrono::milliseconds(200));
        }
        QCOMPARE(d.uploads(), 0);
        advanceDeviceClock(d, std::chrono::milliseconds(2900));
        // The timer merely starts the upload, which then runs as a coroutine, hence a check that
        // retries instead of a single comparison.
        QTRY_COMPARE(d.uploads(), 1);
        QVERIFY(d.drive->files.contains(QStringLiteral("/DaVerevo/reading-snapshot.json")));
        // The clock has not moved since the push started, so the recorded time equals its present
        // value exactly.
        QCOMPARE(d.sync->cloudSync().configStore().lastSyncAt(), d.box.clock.now());
    }

    void withoutAutomaticSyncOnlyTheButtonPushes()
    {
        SyncDevice d;
        d.credential = memoryCredential();
        ReaderSyncConfigStore &store = d.sync->cloudSync().configStore();
        // Loads the stored settings and changes just the switch, through the same store the cloud
        // sync consults.
        QCoro::waitFor(store.save(QCoro::waitFor(store.load()).copyWith(false)));
        d.sync->cloudSync().schedulePush();
        // Four seconds is longer than the three-second delay, so a push that had been scheduled
        // would have shown up by now.
        advanceDeviceClock(d, std::chrono::seconds(4));
        QCOMPARE(d.uploads(), 0);

        // QCoro tasks start running when called, so the second push meets the first one still
        // under way. Both report success, yet there is a single upload between them.
        auto first = d.sync->cloudSync().pushSnapshot();
        auto second = d.sync->cloudSync().pushSnapshot();
        QVERIFY(QCoro::waitFor(std::move(first)));
        QVERIFY(QCoro::waitFor(std::move(second)));
        QCOMPARE(d.uploads(), 1);

        // Without a credential a push returns false and builds no backend: the count stays at the
        // one made for the push above.
        d.credential.reset();
        QVERIFY(!QCoro::waitFor(d.sync->cloudSync().pushSnapshot()));
        QCOMPARE(d.backends.size(), size_t(1));
    }

    // A switch whose write failed must not look saved, or the settings screen
    // would leave it where the user put it.
    void aSaveThatMissesTheDiskFails()
    {
        QTemporaryDir dir;
        // A file where the preferences' folder belongs: no write can succeed,
        // whoever runs the test.
        QFile blocker(dir.filePath(QStringLiteral("blocked")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        morvik::Preferences preferences(dir.filePath(QStringLiteral("blocked/preferences.json")));
        morvik::MemoryCredentialStore secrets;
        ReaderSyncConfigStore store(preferences, secrets);
        const ReaderSyncConfig config = ReaderSyncConfig{}.copyWith(false);
        // The closure is kept in a named variable because a coroutine lambda reaches its captures
        // through the closure object, which has to outlive the task. The task turns the expected
        // exception into true.
        const auto saveFails = [&store, &config]() -> QCoro::Task<bool> {
            try {
                co_await store.save(config);
            } catch (const std::runtime_error &) {
                co_return true;
            }
            co_return false;
        };
        QVERIFY(QCoro::waitFor(saveFails()));
    }

    void legacySettingsMigrate_data()
    {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("migrated");
        QTest::addColumn<QString>("workDir");
        // Builds the settings text without a password; that comes from its own column and goes
        // into the credential store.
        const auto legacy = [](const char *url, const char *user, const char *root) {
            return QString::fromUtf8(morvik::dumpJson(OrderedJson{{"url", url}, {"username", user}, {"rootDir", root}, {"autoSync", true}}));
        };
        // The surrounding blanks of the address are trimmed. A folder equal to the default becomes
        // an empty workDir, whereas the next row keeps its own folder and loses just the outer
        // slashes.
        QTest::newRow("an earlier default folder") << legacy(" https://dav.jianguoyun.com/dav/ ", "u@x.cn", "/DaVerevo/") << "pw" << true << "";
        QTest::newRow("a folder of its own") << legacy("https://dav.example.com", "u", "/Books/Agent/") << "pw" << true << "Books/Agent";
        // A user name made of blanks counts as missing. In the rows that do not migrate, the
        // workDir column is not looked at.
        QTest::newRow("blank user") << legacy("https://dav.example.com", "  ", "/x") << "pw" << false << "";
        QTest::newRow("no password") << legacy("https://dav.example.com", "u", "/x") << "" << false << "";
        QTest::newRow("unreadable") << QStringLiteral("{\"url\":5}") << "pw" << false << "";
    }
    void legacySettingsMigrate()
    {
        QFETCH(QString, config);
        QFETCH(QString, password);
        QFETCH(bool, migrated);
        QFETCH(QString, workDir);
        SyncDevice d;
        QCoro::waitFor(d.box.preferences->setString(ReaderSyncConfigStore::kConfigKey, config));
        // The row with an empty password writes nothing, so migration finds no entry at all for
        // it.
        if (!password.isEmpty()) {
            QCoro::waitFor(d.secrets.write(ReaderSyncConfigStore::kPasswordKey, password));
        }
        QCoro::waitFor(d.sync->cloudSync().migrateLegacyConfig());
        QCOMPARE(d.credential.has_value(), migrated);
        if (migrated) {
            QCOMPARE(d.credential->type(), QStringLiteral("webdav"));
            QCOMPARE(d.credential->text("password"), password);
            QVERIFY(!d.credential->text("serverUrl").startsWith(QLatin1Char(' ')));
            QCOMPARE(d.credential->text("workDir"), workDir);
            // Migration also hands the credential to the controller: sync is running although the
            // test did not connect anything itself.
            QVERIFY(d.controller().isActive());
        }
    }

    // Once moved, the setting never comes back, also after the user
    // disconnected the drive; a complete credential of the kit wins outright.
    void legacySettingsMigrateOnlyOnce()
    {
        SyncDevice d;
        // Here the password sits inside the settings text. Migration has to move it to the
        // credential store and keep the switch, which is off.
        const QString config = QString::fromUtf8(morvik::dumpJson(OrderedJson{{"url", "https://dav.example.com"},
                                                                            {"username", "u"},
                                                                            {"password", "secret"},
                                                                            {"rootDir", "/r"},
                                                                            {"autoSync", false}}));
        QCoro::waitFor(d.box.preferences->setString(ReaderSyncConfigStore::kConfigKey, config));
        QCoro::waitFor(d.sync->cloudSync().migrateLegacyConfig());
        QVERIFY(d.credential);
        // The password of the earlier version left the preferences.
        QVERIFY(!storedConfig(d).contains(QStringLiteral("secret")));
        QCOMPARE(d.secrets.values().value(ReaderSyncConfigStore::kPasswordKey), QStringLiteral("secret"));
        QVERIFY(!QCoro::waitFor(d.sync->cloudSync().configStore().load()).autoSync);

        // Disconnecting takes both steps, emptying the stored credential and telling the
        // controller. The old settings are still in the preferences, and a second migration must
        // leave them alone.
        d.credential.reset();
        QCoro::waitFor(d.controller().applyCredential(std::nullopt));
        QCoro::waitFor(d.sync->cloudSync().migrateLegacyConfig());
        QVERIFY(!d.credential);

        // This device already has a complete credential. The first migration takes nothing over
        // but still counts as done, so removing that credential later does not bring the old
        // settings back.
        SyncDevice other;
        other.credential = morvik::CloudCredential(QStringLiteral("s3"), OrderedJson{{"endpoint", "https://s3.example.com"},
                                                                                    {"accessKey", "k"},
                                                                                    {"secretKey", "s"},
                                                                                    {"bucket", "b"}});
        QCoro::waitFor(other.box.preferences->setString(ReaderSyncConfigStore::kConfigKey, config));
        QCoro::waitFor(other.sync->cloudSync().migrateLegacyConfig());
        QCOMPARE(other.credential->type(), QStringLiteral("s3"));
        other.credential.reset();
        QCoro::waitFor(other.sync->cloudSync().migrateLegacyConfig());
        QVERIFY(!other.credential);
    }
};

// The class is defined in a .cpp file and uses Q_OBJECT, so the moc output has to be included
// after it.
WRENLY_TEST(ReadingSnapshotTest)
#include "reading_snapshot_test.moc"
