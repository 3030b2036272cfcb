/*
 * Drives the launch gates and the announcement centre from outside: a test sets the JSON the fake
 * server answers with, queues the answers the fake UI host gives to sheets, then runs a model and
 * checks which sheets, links, exits and stored flags came out. Server answer and sheet answers
 * have to be in place before the flow starts, since the flow asks for them while it runs. Within
 * one test the preferences, storage and clock live on in the fixture, so a second launch stands
 * for a restart of the same installation. Between tests the whole fixture is replaced.
 */
#include "test_registry.h"

#include "screen_fixture.h"

#include "services/changelog_service.h"
#include "services/config_service.h"
#include "services/session_storage.h"
#include "ui/screens/account_startup_gate.h"
#include "ui/screens/campaign_center.h"
#include "ui/screens/changelog_sheet.h"
#include "ui/screens/privacy_consent_gate.h"
#include "ui/screens/update_prompt.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>

using namespace morvik;
using wrenly::testing::FakeHttpServer;

namespace {

// A configuration answer with an update offer and announcements.
std::string configAnswer(const std::string &version, const std::string &activities = "[]")
{
    // Both arguments are spliced in as raw JSON, not as quoted strings: passing "null" for the
    // version means no update offer, and the default "[]" means no announcements.
    return R"({"code":600,"msg":"ok","data":{"version":)" + version + R"(,"activities":)" + activities + "}}";
}

// The code feeds both the number and the name, so offer(51) has code 51 and name 0.4.51. The link
// is pasted in unescaped, which is why callers write its slashes as JSON escapes.
std::string offer(int code, bool force = false, const std::string &marketUrl = R"(https:\/\/example.com\/get)")
{
    return R"({"name":"0.4.)" + std::to_string(code) + R"(","code":)" + std::to_string(code)
           + R"(,"changelog":"1. 更快","marketUrl":")" + marketUrl + R"(","forceUpdate":)" + (force ? "true" : "false") + "}";
}

// The id also ends the title and the link, so a test can tell from either one which announcement
// it got. The running period matters to the tests that expect something shown: the fake clock has
// to lie between the two dates. maxViews is 2 for each announcement.
std::string announcement(const std::string &id, const std::string &type)
{
    return R"({"id":")" + id + R"(","type":")" + type + R"(","title":"标题)" + id
           + R"(","startTime":"2025-05-01 00:00:00","endTime":"2025-07-01T00:00:00+08:00",)"
             R"("actionText":"去看看","actionUrl":"https:\/\/example.com\/)" + id + R"(","maxViews":2})";
}

// One entry under changes, which is the single section the sheet is later expected to receive.
const QByteArray kChangelog = R"({"version":"0.3.7","date":"2025-06-01","changes":[{"type":"feature","title":"新功能","items":["书架"]}]})";

} // namespace

// The gates at launch: consent, the start-up chain (update, changelog,
// announcements) and the announcement centre, against the fake maker server.
class StartupScreensTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<kittest::ScreenFixture> f;

    // The lambda holds its own copy of the answer, because the server calls it long after the
    // argument is gone. Calling this again in a test changes what later requests receive.
    void serveConfig(const std::string &answer)
    {
        f->server.setHandler("POST", "/api/app/config",
                             [answer](const FakeHttpServer::Request &) { return FakeHttpServer::Response::json(answer); });
    }

    // One launch of the start-up gate, to its end.
    std::unique_ptr<AccountStartupGateModel> launch()
    {
        // Each launch gets a fresh model, so whatever it knows about earlier starts must come from
        // storage or from the kit's cached configuration. finish() also moves the fake clock,
        // which lets waits inside the chain end without real time passing.
        auto gate = std::make_unique<AccountStartupGateModel>();
        f->finish(gate->run());
        return gate;
    }

private Q_SLOTS:
    // cleanup() has to destroy the old fixture before this runs. The assignment builds the new
    // fixture first, so a leftover one would be destroyed afterwards, and its destructor would
    // clear the screens instance and the browser launcher that the new one had just set.
    void init() { f = std::make_unique<kittest::ScreenFixture>(); }
    void cleanup() { f.reset(); }

    void consentIsAskedPerAgreementVersion()
    {
        // With nothing stored, reading finishes with flagRead() true and agreed() false; the two
        // are separate so that "not read yet" differs from "not agreed".
        PrivacyConsentGateModel gate;
        QCoro::waitFor(gate.readFlag());
        QVERIFY(gate.flagRead());
        QVERIFY(!gate.agreed());

        // Declining to quit leaves the app running, confirming quits with code 0. The fixture only
        // records the code, so the test itself goes on.
        f->ui.answer(QStringLiteral("BoomMessageSheet"), false); // 再想想
        QCoro::waitFor(gate.confirmRefusal());
        QVERIFY(f->exits.isEmpty());
        f->ui.answer(QStringLiteral("BoomMessageSheet"), true); // 退出
        QCoro::waitFor(gate.confirmRefusal());
        QCOMPARE(f->exits, QList<int>{0});
        // A refusal stores nothing, so the next start would ask again.
        QVERIFY(!f->preferences->contains(QStringLiteral("morvik_account_privacy_agreed_1023_v1")));

        QCoro::waitFor(gate.writeFlag());
        QVERIFY(gate.agreed());
        // A second model has no memory of the first, so its agreement can only come from the
        // stored flag.
        PrivacyConsentGateModel later;
        QCoro::waitFor(later.readFlag());
        QVERIFY(later.agreed());

        // Raising privacyVersion from 1 to 2 changes the end of the key from v1 to v2. The consent
        // saved under v1 is therefore not found and has to be given anew.
        MorvikAccountConfig raised = f->config;
        raised.privacyVersion = 2;
        QCOMPARE(PrivacyConsentGateModel::consentKey(raised), QStringLiteral("morvik_account_privacy_agreed_1023_v2"));
        QVERIFY(!QCoro::waitFor(f->kit->sessionStorage().getFlag(PrivacyConsentGateModel::consentKey(raised))));
    }

    void offlineStartShowsNothing()
    {
        // The changelog file is present on purpose: an empty list of sheets then cannot be put
        // down to a missing asset.
        f->writeChangelog(QStringLiteral("0.3.7"), kChangelog);
        f->server.setHandler("POST", "/api/app/config",
                             [](const FakeHttpServer::Request &) { return FakeHttpServer::Response::text("<html>", 502); });
        auto gate = launch();
        QVERIFY(f->ui.shown.isEmpty());
        QVERIFY(!gate->updateBarVisible());
        QVERIFY(gate->notice().isEmpty());
    }

    // An optional offer waits for the bar at the end of the chain; ignoring
    // it silences that build only.
    void optionalUpdateBarAndIgnoredBuilds()
    {
        serveConfig(configAnswer(offer(51)));
        auto gate = launch();
        QVERIFY(f->ui.shown.isEmpty());
        QVERIFY(gate->updateBarVisible());
        QCOMPARE(gate->updateVersionText(), QStringLiteral("v0.4.51"));

        // An answer of nullopt is a sheet closed without a choice, which must leave the bar in
        // place.
        f->ui.answer(QStringLiteral("UpdatePromptSheet"), std::nullopt);
        // openUpdate() returns before its sheet is dealt with, so the wait below is still needed.
        // The co_return makes the lambda a coroutine, and the gate goes in as a parameter because
        // captures would die with the temporary lambda.
        f->finish([](AccountStartupGateModel *gate) -> QCoro::Task<> { gate->openUpdate(); co_return; }(gate.get()));
        QVERIFY(f->waitUntil([&] { return f->ui.shown.size() == 1; }));
        QVERIFY(gate->updateBarVisible());
        QCOMPARE(f->ui.shown.last().properties.value(QStringLiteral("forced")).toBool(), false);

        f->ui.answer(QStringLiteral("UpdatePromptSheet"), int(UpdateSheetAction::Ignore));
        gate->openUpdate();
        QVERIFY(f->waitUntil([&] { return !gate->updateBarVisible(); }));
        QCOMPARE(f->ui.snackBars.last().text, QStringLiteral("已忽略 v0.4.51 的更新提醒"));

        // Build 51 is offered again here and stays silent, while build 52 below brings the bar
        // back: the ignored build is remembered by its own number.
        QVERIFY(!launch()->updateBarVisible());
        serveConfig(configAnswer(offer(52)));
        // The kit reuses an answer younger than its fetch window: this start
        // comes later, so it asks the server again, however fast the first ran.
        f->clock.advance(std::chrono::milliseconds(ConfigService::kFetchWindowMs));
        QVERIFY(launch()->updateBarVisible());
    }

    // A forced offer ends the start: no changelog, no announcements; its only
    // answer opens the download page in the browser.
    void forcedUpdateEndsTheChain()
    {
        // A changelog and a promo are both available, so a chain that went on past the forced
        // offer would show up as extra sheets.
        f->writeChangelog(QStringLiteral("0.3.7"), kChangelog);
        serveConfig(configAnswer(offer(51, true), "[" + announcement("p", "promo") + "]"));
        f->ui.answer(QStringLiteral("UpdatePromptSheet"), int(UpdateSheetAction::Update));
        auto gate = launch();
        QCOMPARE(f->ui.shownKinds(), QStringList{QStringLiteral("UpdatePromptSheet")});
        QCOMPARE(f->ui.shown.at(0).properties.value(QStringLiteral("forced")).toBool(), true);
        QCOMPARE(f->urls.opened, QList<QUrl>{QUrl(QStringLiteral("https://example.com/get"))});
        QVERIFY(!gate->updateBarVisible());
        // An empty ledger shows that the announcements were not even recorded, not merely left
        // unshown.
        QVERIFY(QCoro::waitFor(f->kit->sessionStorage().getCampaignLedger()).empty());
    }

    // The changelog of a new build appears once, whoever asks, even when the
    // shell and the gate ask at the same moment; it ends the gate's chain.
    void changelogOncePerBuild()
    {
        f->writeChangelog(QStringLiteral("0.3.7"), kChangelog);
        serveConfig(configAnswer("null", "[" + announcement("p", "promo") + "]"));
        // Both sheets are answered in advance because the shell's task and the gate's run overlap.
        // The shell's task starts as soon as it is called and is awaited only after the launch.
        f->ui.answer(QStringLiteral("ChangelogSheet"), std::nullopt);
        f->ui.answer(QStringLiteral("CampaignSheet"), std::nullopt);
        auto shell = showChangelogOnUpgrade(*f->screens);
        launch();
        QCoro::waitFor(std::move(shell));
        // The shell showed it, so the gate went on to the announcement.
        QCOMPARE(f->ui.shownKinds(), (QStringList{QStringLiteral("ChangelogSheet"), QStringLiteral("CampaignSheet")}));
        const QVariantMap sheet = f->ui.shown.at(0).properties;
        QCOMPARE(sheet.value(QStringLiteral("version")).toString(), QStringLiteral("0.3.7"));
        QCOMPARE(sheet.value(QStringLiteral("closable")).toInt(), int(BoomClosable::Gated));
        QCOMPARE(sheet.value(QStringLiteral("sections")).toList().size(), 1);
        // A third request after both have finished must add no sheet.
        QCoro::waitFor(showChangelogOnUpgrade(*f->screens));
        QCOMPARE(f->ui.shownKinds().count(QStringLiteral("ChangelogSheet")), 1);
    }

    // After an upgrade the gate itself shows what changed, once: the next
    // start of the same build goes straight on.
    void changelogAfterAnUpgradeOnce()
    {
        f->writeChangelog(QStringLiteral("0.3.7"), kChangelog);
        // Storing a version one below the current build makes this start look like the first after
        // an upgrade. It must be saved before launch(), which compares against it.
        QVERIFY(QCoro::waitFor(
            f->preferences->setInt(QLatin1String(ChangelogService::kLastVersionKey), f->config.requestVersion - 1)));
        serveConfig(configAnswer("null"));
        f->ui.answer(QStringLiteral("ChangelogSheet"), std::nullopt);
        launch();
        QCOMPARE(f->ui.shownKinds(), QStringList{QStringLiteral("ChangelogSheet")});
        QCOMPARE(f->ui.shown.at(0).properties.value(QStringLiteral("version")).toString(), QStringLiteral("0.3.7"));
        launch();
        QCOMPARE(f->ui.shownKinds(), QStringList{QStringLiteral("ChangelogSheet")});
    }

    // After any start that reached the server the configuration is cached:
    // the long press copies the link at once, though the server is now down.
    void changelogCopyTakesTheLinkFromTheCachedConfiguration()
    {
        serveConfig(configAnswer(offer(60)));
        launch();
        f->server.setHandler("POST", "/api/app/config",
                             [](const FakeHttpServer::Request &) { return FakeHttpServer::Response::text("<html>", 502); });
        ChangelogShareModel model;
        model.setProperty("version", QStringLiteral("0.3.7"));
        // The spy is attached before the call so that a signal sent straight away is counted too.
        QSignalSpy copied(&model, &ChangelogShareModel::copyFinished);
        model.copyShareText();
        QTRY_COMPARE_WITH_TIMEOUT(copied.count(), 1, 10000);
        QCOMPARE(model.toast(), QStringLiteral("已复制更新日志与下载链接，可直接粘贴进群"));
        QVERIFY(QGuiApplication::clipboard()->text().endsWith(QStringLiteral("下载地址：https://example.com/get")));
    }

    // A prompt and a notice at one start: only the prompt; its button marks
    // it done. The next start shows the notice bar; its tap opens the detail.
    void promptFirstThenTheNotice()
    {
        // The notice comes first in the server's list, yet the promo is the one shown, so the kind
        // decides and not the position.
        serveConfig(configAnswer("null", "[" + announcement("n", "notice") + "," + announcement("p", "promo") + "]"));
        f->ui.answer(QStringLiteral("CampaignSheet"), QStringLiteral("action"));
        const qint64 started = f->clock.nowMs();
        auto first = launch();
        QCOMPARE(f->ui.shownKinds(), QStringList{QStringLiteral("CampaignSheet")});
        // At least 1800 ms must pass on the fake clock, which finish() moves on in steps of 100
        // ms.
        QVERIFY(f->clock.nowMs() - started >= 1800);
        QCOMPARE(f->ui.shown.at(0).properties.value(QStringLiteral("campaign")).toMap().value(QStringLiteral("id")).toString(),
                 QStringLiteral("p"));
        QVERIFY(first->notice().isEmpty());
        // The flag may be written after the gate's run has ended, hence the wait instead of a
        // direct check.
        QVERIFY(f->waitUntil([&] { return QCoro::waitFor(f->kit->sessionStorage().getFlag(QStringLiteral("morvik_account_campaign_p_1023"))); }));
        QCOMPARE(f->urls.opened, QList<QUrl>{QUrl(QStringLiteral("https://example.com/p"))});
        QCOMPARE(QCoro::waitFor(f->kit->sessionStorage().getCampaignExposures(QStringLiteral("p"))), qint64(1));

        // With p marked done, n gets its turn. The notice is a bar and not a sheet, so the number
        // of shown sheets stays at 1.
        auto second = launch();
        QCOMPARE(f->ui.shown.size(), 1);
        QCOMPARE(second->notice().value(QStringLiteral("title")).toString(), QStringLiteral("标题n"));

        f->ui.answer(QStringLiteral("CampaignDetailSheet"), QStringLiteral("action"));
        second->openNotice();
        QVERIFY(f->waitUntil([&] { return f->urls.opened.size() == 2; }));
        QVERIFY(second->notice().isEmpty());
        QVERIFY(QCoro::waitFor(f->kit->sessionStorage().getFlag(QStringLiteral("morvik_account_campaign_n_1023"))));

        QStringList events;
        for (const auto &entry : QCoro::waitFor(UnifiedLog::readRecent())) {
            if (jsonText(entry, "type") == QLatin1String("behavior")
                && jsonText(entry, "message").startsWith(QLatin1String("campaign_"))) {
                // The surface is cut out of the compact JSON text: the marker is 11 characters
                // long, so the value starts at surface + 11 and runs to the next quote. An entry
                // with "surface":"prompt" yields prompt.
                const std::string text = dumpJson(entry).toStdString();
                const auto surface = text.find("\"surface\":\"");
                events.append(jsonText(entry, "message") + QLatin1Char('/')
                              + QString::fromStdString(text.substr(surface + 11, text.find('"', surface + 11) - surface - 11)));
            }
        }
        // The order counts as well: on each surface the exposure is logged before the click, and
        // the notice's pair precedes that of the detail it opens.
        QCOMPARE(events, (QStringList{"campaign_exposure/prompt", "campaign_click/prompt", "campaign_exposure/notice",
                                      "campaign_click/notice", "campaign_exposure/detail", "campaign_click/detail"}));
        QVERIFY(launch()->notice().isEmpty());
    }

    // A closed prompt comes back until it was shown maxViews times.
    void closedPromptComesBackUntilItsViewsAreUsed()
    {
        serveConfig(configAnswer("null", "[" + announcement("p", "promo") + "]"));
        // Three starts against maxViews of 2: the first two show the prompt and use up its views,
        // the third shows none and leaves its queued answer unused.
        for (int start = 0; start < 3; ++start) {
            f->ui.answer(QStringLiteral("CampaignSheet"), QStringLiteral("dismiss"));
            launch();
        }
        QCOMPARE(f->ui.shownKinds().count(QStringLiteral("CampaignSheet")), 2);
    }

    // The centre keeps this visit's unread marks while storage takes them.
    void campaignCenterVisit()
    {
        serveConfig(configAnswer("null", "[" + announcement("a", "banner") + "," + announcement("b", "banner") + "]"));
        f->ui.answer(QStringLiteral("CampaignSheet"), std::nullopt);
        launch();
        QCOMPARE(QCoro::waitFor(f->kit->sessionStorage().unreadCampaignCount()), 2);

        CampaignCenterViewModel center;
        f->finish(center.openFlow());
        // Storage drops to 0 unread while the centre still counts 2, because the model keeps the
        // marks it had when the visit began.
        QVERIFY(f->waitUntil([&] { return QCoro::waitFor(f->kit->sessionStorage().unreadCampaignCount()) == 0; }));
        QCOMPARE(center.rows().size(), 2);
        QCOMPARE(center.unreadCount(), 2);
        QCOMPARE(center.rows().at(0).toMap().value(QStringLiteral("status")).toString(), QStringLiteral("进行中 · 7 月 1 日截止"));

        f->ui.answer(QStringLiteral("CampaignDetailSheet"), std::nullopt);
        // Opening a row leaves the visit's count at 2; only marking everything read clears it.
        f->finish(center.openRowFlow(0));
        QCOMPARE(f->ui.shownKinds().last(), QStringLiteral("CampaignDetailSheet"));
        QCOMPARE(center.unreadCount(), 2);
        f->finish(center.markAllReadFlow());
        QCOMPARE(center.unreadCount(), 0);

        // The icon is a separate model and loads its own state: entries exist, but none is unread
        // any more.
        CampaignCenterIconModel icon;
        f->finish(icon.loadFlow());
        QVERIFY(icon.hasEntries());
        QVERIFY(!icon.hasUnread());
    }
};

// A download link the server sends in clear is never opened: a forced
// update comes back with the reason instead of letting the app go on.
class StartupScreensHardeningTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<kittest::ScreenFixture> f;

private Q_SLOTS:
    void init() { f = std::make_unique<kittest::ScreenFixture>(); }
    void cleanup() { f.reset(); }

    void forcedUpdateWithoutHttpsStaysWithItsReason()
    {
        const std::string answer = configAnswer(offer(51, true, R"(http:\/\/example.com\/get)"));
        f->server.setHandler("POST", "/api/app/config",
                             [answer](const FakeHttpServer::Request &) { return FakeHttpServer::Response::json(answer); });
        // Each Update fails on the http link and brings the sheet back, so two of them plus the
        // first showing make three sheets. The last answer is no choice, which lets run() end.
        f->ui.answer(QStringLiteral("UpdatePromptSheet"), int(UpdateSheetAction::Update));
        f->ui.answer(QStringLiteral("UpdatePromptSheet"), int(UpdateSheetAction::Update));
        f->ui.answer(QStringLiteral("UpdatePromptSheet"), std::nullopt);
        AccountStartupGateModel gate;
        f->finish(gate.run());

        QCOMPARE(f->ui.shownKinds(), QStringList(3, QStringLiteral("UpdatePromptSheet")));
        // The first showing has no error yet; the reason appears from the second on, after an
        // attempt has failed.
        const QStringList errors{QString(), QStringLiteral("无法打开更新页面：无效的下载地址"),
                                 QStringLiteral("无法打开更新页面：无效的下载地址")};
        for (qsizetype i = 0; i < errors.size(); ++i) {
            QVERIFY(f->ui.shown.at(i).properties.value(QStringLiteral("forced")).toBool());
            QCOMPARE(f->ui.shown.at(i).properties.value(QStringLiteral("error")).toString(), errors.at(i));
        }
        QVERIFY(f->urls.opened.isEmpty());
    }
};

// The .moc include below has to stay, since both classes declare Q_OBJECT in this source file.
WRENLY_TEST(StartupScreensTest)
WRENLY_TEST(StartupScreensHardeningTest)
#include "startup_screens_test.moc"
