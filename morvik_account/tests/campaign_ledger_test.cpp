/*
 * Exercises the campaign records of SessionStorage: the ledger of campaigns, their read and
 * interacted marks, exposure counts and dismissals, plus the parsing of one campaign from JSON. A
 * test merges campaign lists, marks entries, moves the fixture's clock by hand and reads the
 * result back, through storage or straight from the preferences. Asynchronous calls are run to the
 * end with QCoro::waitFor, so a step sees the finished effect of the one before. Fixture and
 * storage are rebuilt for every test.
 */
#include "test_registry.h"

#include "kit_fixture.h"
#include "network/json_readers.h"
#include "services/session_storage.h"

using namespace morvik;

namespace {

constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;

// Fills four fields and leaves the rest at their defaults; the merge test counts on that when it
// expects empty subtitle, pillText, actionText and actionUrl.
CampaignConfig campaign(const QString &id, const QString &title, const QString &endTime)
{
    CampaignConfig config;
    config.id = id;
    config.type = QStringLiteral("notice");
    config.title = title;
    config.endTime = endTime;
    return config;
}

} // namespace

class CampaignLedgerTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<kittest::KitFixture> f;
    std::unique_ptr<SessionStorage> storage;

    // Counts from the fixture's clock at the moment of the call, so endIn(5) gives another text
    // once the clock has moved. A negative count gives an end in the past.
    QString endIn(qint64 days) const
    {
        return QDateTime::fromMSecsSinceEpoch(f->clock.nowMs() + days * kDayMs).toUTC().toString(Qt::ISODate);
    }

    QStringList ledgerIds()
    {
        QStringList ids;
        for (const OrderedJson &entry : QCoro::waitFor(storage->getCampaignLedger())) {
            ids.append(jsonString(jsonMember(entry, "id")));
        }
        return ids;
    }

    OrderedJson entry(const QString &id)
    {
        for (const OrderedJson &entry : QCoro::waitFor(storage->getCampaignLedger())) {
            if (jsonString(jsonMember(entry, "id")) == id) {
                return entry;
            }
        }
        return {};
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<kittest::KitFixture>();
        storage = std::make_unique<SessionStorage>(*f->preferences, f->credentials, f->clock, QStringLiteral("1023"));
    }
    void cleanup()
    {
        // Storage was built on the fixture's preferences and clock, so it goes first.
        storage.reset();
        f.reset();
    }

    void mergeKeepsMarksAndRefreshesText()
    {
        const qint64 firstSeen = f->clock.nowMs();
        // The campaign with an empty id must leave no entry; ledgerIds() below finds just a and b.
        QCoro::waitFor(storage->mergeCampaignLedger({campaign(QStringLiteral("a"), QStringLiteral("旧"), endIn(5)),
                                                     campaign(QString(), QStringLiteral("无 id"), endIn(5))}));
        QCoro::waitFor(storage->markCampaignRead(QStringLiteral("a")));
        QCoro::waitFor(storage->markCampaignInteracted(QStringLiteral("a")));
        f->clock.advance(std::chrono::hours(1));
        CampaignConfig renamed = campaign(QStringLiteral("a"), QStringLiteral("新"), endIn(9));
        // Unlike title and endTime, a changed link is not taken over: the entry still has the
        // empty actionUrl of the first merge.
        renamed.actionUrl = QStringLiteral("https://changed");
        QCoro::waitFor(storage->mergeCampaignLedger({renamed, campaign(QStringLiteral("b"), QStringLiteral("B"), endIn(1))}));

        QCOMPARE(ledgerIds(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        const OrderedJson a = entry(QStringLiteral("a"));
        QCOMPARE(jsonString(jsonMember(a, "title")), QStringLiteral("新"));
        QCOMPARE(jsonString(jsonMember(a, "endTime")), endIn(9));
        QCOMPARE(jsonString(jsonMember(a, "actionUrl")), QString());
        QCOMPARE(jsonInt(jsonMember(a, "firstSeenAt")), firstSeen);
        QVERIFY(jsonBool(jsonMember(a, "read")) && jsonBool(jsonMember(a, "interacted")));
        // Comparing the dumped text fixes the order of the members as well as their values. Entry
        // b arrived with the second merge, so its firstSeenAt is an hour later than that of a.
        QCOMPARE(QString::fromUtf8(dumpJson(entry(QStringLiteral("b")))),
                 QStringLiteral(R"({"id":"b","type":"notice","title":"B","subtitle":"","pillText":"","actionText":"",)"
                                R"("actionUrl":"","endTime":")")
                     + endIn(1) + QStringLiteral(R"(","firstSeenAt":)") + QString::number(f->clock.nowMs())
                     + QStringLiteral(R"(,"interacted":false,"read":false})"));
    }

    void thirtyDayRuleDropsOnlyOldUnopenedEntries()
    {
        QCoro::waitFor(storage->mergeCampaignLedger({campaign(QStringLiteral("old"), {}, endIn(1)),
                                                     campaign(QStringLiteral("opened"), {}, endIn(1)),
                                                     campaign(QStringLiteral("recent"), {}, endIn(3)),
                                                     campaign(QStringLiteral("undated"), {}, QString())}));
        QCoro::waitFor(storage->markCampaignInteracted(QStringLiteral("opened")));
        // Now "old" and "opened" ended 31 days ago, "recent" 29.
        f->clock.advance(std::chrono::hours(32 * 24));
        // Merging nothing still applies the age rule, and entries absent from the incoming list
        // are kept unless that rule drops them. The entry marked as interacted outlives its age,
        // and the one without an end date has no age to judge.
        QCoro::waitFor(storage->mergeCampaignLedger({}));
        QCOMPARE(ledgerIds(), (QStringList{QStringLiteral("opened"), QStringLiteral("recent"), QStringLiteral("undated")}));
    }

    void unreadCountsOnlyRunningUnreadEntries()
    {
        QCoro::waitFor(storage->mergeCampaignLedger({campaign(QStringLiteral("tomorrow"), {}, endIn(1)),
                                                     campaign(QStringLiteral("yesterday"), {}, endIn(-1)),
                                                     campaign(QStringLiteral("undated"), {}, QString()),
                                                     campaign(QStringLiteral("seen"), {}, endIn(2))}));
        QCoro::waitFor(storage->markCampaignRead(QStringLiteral("seen")));
        // Tomorrow is the one counted: yesterday has ended, seen is marked read, and undated stays
        // in the ledger without adding to the count.
        QCOMPARE(QCoro::waitFor(storage->unreadCampaignCount()), 1);
        QCoro::waitFor(storage->markCampaignLedgerRead());
        QCOMPARE(QCoro::waitFor(storage->unreadCampaignCount()), 0);
    }

    void markingAnUnknownIdStillWritesTheLedger()
    {
        // No entry matches, yet the key ends up holding an empty array instead of staying absent.
        QCoro::waitFor(storage->markCampaignRead(QStringLiteral("nope")));
        QCOMPARE(f->preferences->getJson(storage->ledgerKey()), std::optional<OrderedJson>(OrderedJson::array()));
    }

    void damagedLedgerReadsEmptyAndEntriesWithoutIdAreSkipped()
    {
        QCoro::waitFor(f->preferences->setString(storage->ledgerKey(), QStringLiteral("{oops")));
        QVERIFY(QCoro::waitFor(storage->getCampaignLedger()).empty());
        // An object without an id, a bare number and one usable entry. The merge that follows
        // keeps x, drops the other two and adds y behind it.
        QCoro::waitFor(f->preferences->setJson(storage->ledgerKey(),
                                               OrderedJson::array({OrderedJson{{"title", "no id"}}, 5,
                                                                   OrderedJson{{"id", "x"}, {"read", true}}})));
        QCoro::waitFor(storage->mergeCampaignLedger({campaign(QStringLiteral("y"), {}, endIn(3))}));
        QCOMPARE(ledgerIds(), (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
    }

    void exposuresDismissalsAndCleanUp()
    {
        for (int i = 0; i < 3; ++i) {
            QCoro::waitFor(storage->markCampaignExposure(QStringLiteral("p")));
        }
        QCOMPARE(QCoro::waitFor(storage->getCampaignExposures(QStringLiteral("p"))), qint64(3));
        const QString flag = *storage->campaignFlagKey(QStringLiteral("n"));
        QCOMPARE(flag, QStringLiteral("morvik_account_campaign_n_1023"));
        QCoro::waitFor(storage->setFlag(flag));
        QCoro::waitFor(storage->markCampaignDismissed(QStringLiteral("n")));
        QCOMPARE(*f->preferences->getStringList(storage->indexKey()), (QStringList{QStringLiteral("p"), QStringLiteral("n")}));

        // The argument lists the ids to keep: p stays with its count of 3 while the flag of n is
        // removed. The empty list further down clears p as well, and its count reads 0 again.
        QCoro::waitFor(storage->cleanExpiredCampaignDismissals({QStringLiteral("p")}));
        QVERIFY(!f->preferences->contains(flag));
        QCOMPARE(QCoro::waitFor(storage->getCampaignExposures(QStringLiteral("p"))), qint64(3));
        QCoro::waitFor(storage->cleanExpiredCampaignDismissals({}));
        QCOMPARE(QCoro::waitFor(storage->getCampaignExposures(QStringLiteral("p"))), qint64(0));
        QVERIFY(QCoro::waitFor(storage->getCampaignDismissedIds()).isEmpty());
    }

    void serverIdsNeverNameTheLedgerOrIndexKeys()
    {
        QCoro::waitFor(storage->mergeCampaignLedger({campaign(QStringLiteral("a"), {}, endIn(3))}));
        // An id becomes part of a preference key, as n did in the flag key above, so names that
        // storage uses itself get no flag key, and marking them leaves ledger and index untouched.
        for (const QString &id : {QString(), QStringLiteral("ledger"), QStringLiteral("index"), QStringLiteral("exposures_a")}) {
            QVERIFY(!storage->campaignFlagKey(id));
            QCoro::waitFor(storage->markCampaignExposure(id));
            QCoro::waitFor(storage->markCampaignDismissed(id));
        }
        QCOMPARE(ledgerIds(), QStringList{QStringLiteral("a")});
        QVERIFY(!f->preferences->contains(storage->indexKey()));
    }

    void campaignReadsItsFieldsLeniently()
    {
        const auto read = [](OrderedJson json) { return CampaignConfig::fromJson(json); };
        // maxViews has a floor of 1, which also stands in for text that is no number, while "3" is
        // read as 3.
        QCOMPARE(read({{"maxViews", 0}}).maxViews, qint64(1));
        QCOMPARE(read({{"maxViews", "abc"}}).maxViews, qint64(1));
        QCOMPARE(read({{"maxViews", "3"}}).maxViews, qint64(3));
        // null counts as absent and leaves the default of true; a value of the wrong type throws
        // instead.
        QVERIFY(read({{"dismissible", nullptr}}).dismissible);
        QVERIFY_THROWS_EXCEPTION(JsonFormatError, read({{"dismissible", "no"}}));
        QVERIFY(!read({{"actionUrl", "javascript:alert(1)"}}).actionLink());
        QVERIFY(read({{"actionUrl", "https://x/y"}}).actionLink());
        QCOMPARE(read({{"endTime", "2025-06-02 10:00:00"}}).endAt()->date(), QDate(2025, 6, 2));
    }
};

WRENLY_TEST(CampaignLedgerTest)
#include "campaign_ledger_test.moc"
