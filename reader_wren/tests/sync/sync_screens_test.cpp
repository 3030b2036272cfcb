/*
 * Checks the texts, the status row and the history page of sync, first with state set by hand and
 * then over a real sync. In the hand-fed tests, Screens supplies the indicator with a status
 * notifier, a list of passes and last sync times, and the view models read them through
 * ScreenServices. Tests fill those fields first and then call set(), since a changed field
 * announces nothing by itself. The last test puts a SyncIndicatorFeed between a SyncDevice and an
 * indicator and follows it from connecting to the feed's removal.
 */
#include "test_registry.h"

#include "sync_test_support.h"

#include "features/agent/sync/sync_indicator_feed.h"
#include "features/settings/sync/sync_history_view_model.h"
#include "features/settings/sync/sync_status_tile_model.h"
#include "features/settings/sync/sync_texts.h"

#include "ui/host/fake_ui_host.h"

#include <QSignalSpy>

#include <stdexcept>

using namespace wren;
using namespace wren::testing;
using morvik::OrderedJson;
using morvik::SyncPhase;

namespace {

// The screens' services with a sync indicator that a test feeds by hand.
struct Screens
{
    // services holds pointers to ui and sync, and the sources hold a pointer to status and
    // callbacks with this. A Screens must therefore stay in place and outlive the models, which
    // the tests declare after it.
    morvik::FakeUiHost ui;
    SyncIndicator sync;
    ScreenServices services{ScreenServices::Parts{&ui, nullptr, &sync, {}, nullptr}};
    morvik::SyncUiStateNotifier status;
    std::vector<OrderedJson> passes;
    QStringList lastSyncTexts;
    // Makes the source of the last sync times throw, to stand for times that cannot be read.
    bool unreadableTimes = false;
    // Counts the requests that got through to the indicator's sync callback, so a refused one
    // shows as an unchanged number.
    int syncs = 0;

    Screens()
    {
        // The callbacks return the fields as they are when called, so a test can change them after
        // the sources are set.
        SyncIndicator::Sources sources;
        sources.status = &status;
        sources.recentPasses = [this] { return passes; };
        sources.lastSyncTexts = [this] {
            if (unreadableTimes) {
                throw std::runtime_error("not text");
            }
            return lastSyncTexts;
        };
        sync.setSources(std::move(sources));
        sync.setSyncNow([this] { ++syncs; });
    }

    // Publishes a new state. Only ok and failed carry a result, so idle and syncing reach the
    // screens without counts or an error. The pulled count comes first here, while the texts name
    // uploads first: set(ok, 1, 2) reads as upload 2, download 1.
    void set(SyncPhase phase, int pulled = 0, int pushed = 0, std::optional<QString> error = std::nullopt)
    {
        std::optional<morvik::SyncResult> result;
        if (phase == SyncPhase::ok || phase == SyncPhase::failed) {
            result = morvik::SyncResult{QStringLiteral("手动"), pulled, pushed, 0, 0, 10, std::move(error)};
        }
        status.setValue(morvik::SyncUiState{phase, result, false});
    }
};

// Builds a log entry. Without ms or error the key is left out altogether, not written as null. The
// counts 1, 2 and 3 differ so that swapped numbers would show in the text.
OrderedJson pass(qint64 ts, bool ok, std::optional<qint64> ms, std::optional<QString> error = std::nullopt)
{
    OrderedJson entry{{"ts", ts},
                      {"trigger", "手动"},
                      {"backend", "webdav · dav.jianguoyun.com"},
                      {"ok", ok},
                      {"pulled", 1},
                      {"pushed", 2},
                      {"skipped", 3}};
    if (ms) {
        entry["ms"] = *ms;
    }
    if (error) {
        entry["error"] = morvik::toStd(*error);
    }
    return entry;
}

// 2025-03-08 21:07:45 in the tests' time zone (UTC+8).
constexpr qint64 kMarch8 = 1'741'439'265'120;

} // namespace

// The sync status row, the sync history page and what feeds them.
class SyncScreensTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One table serves three helpers; the kind column picks which one a row goes to.
    void texts_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // Exactly as long as the status row's limit, so it passes whole, and one more character
        // forces a cut.
        const QString fortyTwo(42, QChar(u'错'));
        QTest::newRow("42 whole in the row") << "cut42" << fortyTwo << fortyTwo;
        QTest::newRow("43 cut in the row") << "cut42" << fortyTwo + QStringLiteral("x") << fortyTwo + QStringLiteral("…");
        // The ellipsis is added on top of the limit: 41 characters become 40 and the mark, which
        // is 41 again.
        QTest::newRow("41 cut to 40 on the page") << "cut40" << fortyTwo.left(41) << fortyTwo.left(40) + QStringLiteral("…");
        // A character outside the BMP counts as two code units, and is never cut in half.
        QTest::newRow("code units") << "cut40" << QString(39, QChar(u'a')) + QStringLiteral("😀")
                                    << QString(39, QChar(u'a')) + QStringLiteral("…");
        // Seconds keep the decimals they need but at least one: 1500 gives 1.5, 1234 gives 1.234
        // and 2000 gives 2.0.
        QTest::newRow("1500 ms") << "seconds" << "1500" << "1.5";
        QTest::newRow("1234 ms") << "seconds" << "1234" << "1.234";
        QTest::newRow("2000 ms") << "seconds" << "2000" << "2.0";
        QTest::newRow("0 ms") << "seconds" << "0" << "0.0";
        // Long times stay in plain seconds, with no minutes, grouping or exponent.
        QTest::newRow("an hour") << "seconds" << "3600000" << "3600.0";
        // A host the app knows is replaced by the service's name, and the spaces around the dot go
        // too. A host it does not know leaves the text unchanged.
        QTest::newRow("jianguoyun") << "backend" << "webdav · dav.jianguoyun.com" << "webdav·坚果云";
        QTest::newRow("qiniu") << "backend" << "s3 · s3-cn-east-1.qiniucs.com" << "s3·七牛";
        QTest::newRow("another host") << "backend" << "webdav · 127.0.0.1" << "webdav · 127.0.0.1";
    }
    void texts()
    {
        QFETCH(QString, kind);
        QFETCH(QString, input);
        QFETCH(QString, expected);
        if (kind == QLatin1String("cut42")) {
            QCOMPARE(SyncTexts::cut(input, SyncStatusTileModel::kErrorLimit), expected);
        } else if (kind == QLatin1String("cut40")) {
            // In the emoji row, 39 letters and a surrogate pair make 41 units. A cut at 40 would
            // split the pair, so the whole character goes and 39 letters remain before the
            // ellipsis.
            QCOMPARE(SyncTexts::cut(input, SyncHistoryViewModel::kErrorLimit), expected);
        } else if (kind == QLatin1String("seconds")) {
            QCOMPARE(SyncTexts::seconds(input.toDouble()), expected);
        } else {
            QCOMPARE(SyncTexts::backendLabel(input), expected);
        }
    }

    // The steps build on each other, since the row keeps the last sync time from one state to the
    // next.
    void theStatusRowFollowsTheState()
    {
        Screens s;
        SyncStatusTileModel row;
        row.setServices(&s.services);
        QVERIFY(!row.property("shown").toBool());

        s.sync.setActive(true);
        QVERIFY(row.property("shown").toBool());
        // Active, but with no result and no times yet.
        QCOMPARE(row.subtitle(), QStringLiteral("等待首次同步"));

        // The later of the two engines' times, the highlights' one here.
        s.lastSyncTexts = {QStringLiteral("2025-03-08T21:07:45.120"), QStringLiteral("2025-03-09T08:05:00.000")};
        // The times were filled in before this call, so the row can read them when the state
        // changes. The result's counts are shown first; the time appears once the state is idle.
        s.set(SyncPhase::ok, 1, 2);
        QCOMPARE(row.subtitle(), QStringLiteral("已同步 · 上传 2 / 下载 1 条"));
        s.set(SyncPhase::idle);
        QCOMPARE(row.subtitle(), QStringLiteral("上次同步：3 月 9 日 08:05"));

        s.set(SyncPhase::syncing);
        QVERIFY(row.isSyncing());
        QCOMPARE(row.subtitle(), QStringLiteral("正在同步…"));

        // A time that cannot be read keeps the one shown.
        s.unreadableTimes = true;
        s.set(SyncPhase::failed, 0, 0, QStringLiteral("云盘超时"));
        QVERIFY(row.hasFailed());
        QCOMPARE(row.subtitle(), QStringLiteral("同步失败：云盘超时"));
        // Without an error the text ends after the colon. The history page names an unknown reason
        // in the same case.
        s.set(SyncPhase::failed);
        QCOMPARE(row.subtitle(), QStringLiteral("同步失败："));
        // The times still throw here, so this text can come only from the value read earlier.
        s.set(SyncPhase::idle);
        QCOMPARE(row.subtitle(), QStringLiteral("上次同步：3 月 9 日 08:05"));

        row.syncNow();
        QCOMPARE(s.syncs, 1);
        s.sync.setActive(false);
        QVERIFY(!row.property("shown").toBool());
    }

    // Walks the page from no cloud drive through a running pass to finished ones. The counter
    // s.syncs runs through the whole test, so each expected value includes the earlier requests.
    void theHistoryPageFollowsThePasses()
    {
        Screens s;
        SyncHistoryViewModel page;
        page.setServices(&s.services);

        // No cloud drive: nothing to sync, and the button says so by being off.
        QCOMPARE(page.statusText(), QStringLiteral("尚未配置云盘"));
        QVERIFY(!page.canSync());
        // Called directly, as if the disabled button were bypassed: the model itself has to
        // refuse.
        page.syncNow();
        QCOMPARE(s.syncs, 0);
        QCOMPARE(page.caption(), QStringLiteral("还没有同步记录。配置好云盘后，每次同步的来龙去脉都会留在这里"));

        s.sync.setActive(true);
        QCOMPARE(page.statusText(), QStringLiteral("云盘已连接，等待同步"));
        page.syncNow();
        QCOMPARE(s.syncs, 1);

        s.set(SyncPhase::syncing);
        QVERIFY(!page.canSync());
        // A second request during a running pass is dropped, so the counter stays at 1.
        page.syncNow();
        QCOMPARE(s.syncs, 1);
        // The log is read again once the pass the page saw has ended.
        s.passes = {pass(kMarch8, true, 1500), pass(kMarch8 - 60'000, false, std::nullopt),
                    pass(kMarch8 - 120'000, true, std::nullopt, std::nullopt)};
        // The log already has three passes, but the page still shows what it read before.
        QVERIFY(page.entries().isEmpty());
        // Leaving the syncing phase is what makes the page read the log, and a failed pass counts
        // as an end too.
        s.set(SyncPhase::failed);
        QCOMPARE(page.statusText(), QStringLiteral("上次同步失败：未知原因"));
        QCOMPARE(page.entries().size(), 3);
        QCOMPARE(page.caption(), QStringLiteral("最近 3 次 · 保留 30 天 · 只存本机，不上云"));

        const QVariantMap ok = page.entries()[0].toMap();
        QVERIFY(ok.value(QStringLiteral("ok")).toBool());
        QCOMPARE(ok.value(QStringLiteral("title")).toString(), QStringLiteral("手动 · webdav·坚果云"));
        // 13:07 UTC shown in the tests' zone, UTC+8.
        QCOMPARE(ok.value(QStringLiteral("time")).toString(), QStringLiteral("3/8 21:07"));
        QCOMPARE(ok.value(QStringLiteral("detail")).toString(), QStringLiteral("↑2 ↓1 · 跳过 3 · 1.5s"));
        const QVariantMap failed = page.entries()[1].toMap();
        QVERIFY(!failed.value(QStringLiteral("ok")).toBool());
        // This entry has no error key, so nothing follows the label.
        QCOMPARE(failed.value(QStringLiteral("detail")).toString(), QStringLiteral("失败："));
        // A successful entry without a duration is shown as zero seconds.
        QCOMPARE(page.entries()[2].toMap().value(QStringLiteral("detail")).toString(),
                 QStringLiteral("↑2 ↓1 · 跳过 3 · 0.0s"));

        s.set(SyncPhase::ok, 1, 2);
        QCOMPARE(page.statusText(), QStringLiteral("上次同步成功 · 上传 2 / 下载 1"));
        s.set(SyncPhase::failed, 0, 0, QString(41, QChar(u'断')));
        // The limit applies to the error alone: 41 characters are cut to 40, and the words before
        // them are not counted.
        QCOMPARE(page.statusText(), QStringLiteral("上次同步失败：") + QString(40, QChar(u'断')) + QStringLiteral("…"));
    }

    // The feed over a real sync on the in-memory drive.
    void theIndicatorFollowsTheSync()
    {
        SyncDevice d;
        SyncIndicator indicator;
        morvik::FakeUiHost ui;
        // Created before the device is connected, so the indicator has to learn of the connection
        // through the feed. The pointer lets the test remove the feed while the indicator lives
        // on.
        auto feed = std::make_unique<SyncIndicatorFeed>(indicator, *d.sync, ui);
        QVERIFY(!indicator.isActive());
        QCOMPARE(indicator.kind(), SyncIndicator::Kind::Hidden);

        d.credential = memoryCredential();
        d.connect();
        QVERIFY(indicator.isActive());
        // Connecting by itself leaves three passes in the log, before any book is added.
        QCOMPARE(indicator.recentPasses().size(), size_t(3));
        QCOMPARE(indicator.lastSyncTexts().size(), 2);

        Book book;
        book.id = QStringLiteral("b");
        book.title = QStringLiteral("书");
        book.addedAt = d.box.clock.now();
        QCoro::waitFor(d.repository().appendBooks({book}));
        // Gives the next pass one change to send, which is the count of 1 expected below.
        QCoro::waitFor(d.state().markLocalChange(SyncTable::books, book.id));
        // Set up before the sync is requested so that the signal is not missed. wait() runs the
        // event loop and returns false if no pass finishes within 5000 ms.
        QSignalSpy passes(&d.controller(), &ReaderSyncController::passFinished);
        indicator.syncNow();
        QVERIFY(passes.wait(5000));
        QCOMPARE(indicator.kind(), SyncIndicator::Kind::Success);
        QCOMPARE(indicator.count(), 1);
        QCOMPARE(indicator.status().phase, SyncPhase::ok);

        // The fake host records the page instead of showing it, so its source and object can be
        // checked.
        indicator.showHistory();
        QCOMPARE(ui.shown.size(), 1);
        QCOMPARE(ui.shown[0].source, QUrl(SyncIndicatorFeed::kHistoryPage));
        QVERIFY(ui.shown[0].page);

        // Sync turned off hides everything at once.
        QCoro::waitFor(d.controller().applyCredential(std::nullopt));
        QVERIFY(!indicator.isActive());
        QCOMPARE(indicator.kind(), SyncIndicator::Kind::Hidden);

        // Without its feed the indicator reads as no sync at all.
        feed.reset();
        // The feed is gone, so this request must end in the indicator and not reach the destroyed
        // object.
        indicator.syncNow();
        QVERIFY(indicator.recentPasses().empty());
        QCOMPARE(indicator.status().phase, SyncPhase::idle);
    }
};

WRENLY_TEST(SyncScreensTest)
#include "sync_screens_test.moc"
