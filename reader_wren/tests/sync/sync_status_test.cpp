/*
 * Checks the log of past sync passes, kept as text in a preference, and the tracker that turns
 * published sync states into what an indicator shows. The log tests append records dated relative
 * to the sandbox clock and read them back newest first. The tracker tests publish states through a
 * notifier and compare the visual as a short text. Time passes only when a test advances the fake
 * clock, and it does so before publishing the next state, so that timers due by then have run.
 */
#include "test_registry.h"

#include "sync_test_support.h"

#include "features/agent/sync/sync_session_log.h"
#include "features/agent/sync/sync_visual_tracker.h"

using namespace wren;
using namespace wren::testing;
using morvik::OrderedJson;
using morvik::SyncPhase;
using morvik::SyncUiState;

namespace {

// Success follows from the error: a record without one is ok. The counts and the duration are
// fixed, so tests can compare a whole entry as text.
morvik::SyncSessionRecord record(qint64 startedMs, const QString &trigger, std::optional<QString> error = std::nullopt)
{
    morvik::SyncSessionRecord r;
    r.startedAt = QDateTime::fromMSecsSinceEpoch(startedMs);
    r.ms = 1500;
    r.trigger = trigger;
    r.backend = QStringLiteral("webdav · dav.example.com");
    r.ok = !error;
    r.pulled = 2;
    r.pushed = 1;
    r.skipped = 7;
    r.error = error;
    return r;
}

// A result is attached only to the two phases that end a pass, and an error text only to a failed
// one. The counts are ignored for the other phases.
SyncUiState state(SyncPhase phase, bool quiet = false, int pulled = 0, int pushed = 0)
{
    SyncUiState s;
    s.phase = phase;
    s.quiet = quiet;
    if (phase == SyncPhase::ok || phase == SyncPhase::failed) {
        morvik::SyncResult result;
        result.trigger = QStringLiteral("手动");
        result.pulled = pulled;
        result.pushed = pushed;
        if (phase == SyncPhase::failed) {
            result.error = QStringLiteral("失败");
        }
        s.result = result;
    }
    return s;
}

// The count is part of the success text, so 2 pulled and 3 pushed read as "success 5". The switch
// has no default, which lets compilers warn about a kind that is not handled.
QString describe(const SyncVisual &visual)
{
    switch (visual.kind) {
    case SyncVisualKind::hidden:
        return QStringLiteral("hidden");
    case SyncVisualKind::spinner:
        return QStringLiteral("spinner");
    case SyncVisualKind::success:
        return QStringLiteral("success %1").arg(visual.count);
    case SyncVisualKind::failure:
        break;
    }
    return QStringLiteral("failure");
}

} // namespace

class SyncStatusTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void theLogKeepsTheNewestFifty()
    {
        LibrarySandbox box;
        SyncSessionLog log(*box.preferences, box.clock);
        const qint64 now = box.clock.nowMs();
        // The records start from 51 seconds to 1 second before now. The fifty-first pushes out
        // number 0, which leaves 50 first and 1 last.
        for (int i = 0; i < 51; ++i) {
            QCoro::waitFor(log.append(record(now - 51'000 + i * 1000, QStringLiteral("第%1次").arg(i),
                                             i == 50 ? std::optional<QString>(QStringLiteral("云端目录为空，已中止同步（防误删保护）"))
                                                     : std::nullopt)));
        }
        const std::vector<OrderedJson> entries = log.recent();
        QCOMPARE(entries.size(), size_t(50));
        QCOMPARE(morvik::jsonText(entries.front(), "trigger"), QStringLiteral("第50次"));
        QCOMPARE(morvik::jsonText(entries.back(), "trigger"), QStringLiteral("第1次"));
        // The whole text is compared, so the order of the members counts as well. The time is the
        // start in milliseconds, here now - 1000 for the last record.
        QCOMPARE(morvik::dumpJson(entries.front()),
                 QByteArray(R"({"ts":)") + QByteArray::number(now - 1000)
                     + R"(,"trigger":"第50次","backend":"webdav · dav.example.com","ok":false,"pulled":2,"pushed":1,"skipped":7,"ms":1500,"error":"云端目录为空，已中止同步（防误删保护）"})");
        // An entry without an error omits the member and does not write null.
        QVERIFY(!entries.back().contains("error"));
    }

    void recentKeepsThirtyDays()
    {
        LibrarySandbox box;
        SyncSessionLog log(*box.preferences, box.clock);
        QVERIFY(log.recent().empty());
        const qint64 day = 86'400'000;
        const qint64 now = box.clock.nowMs();
        // The two records lie one day on either side of the thirty-day limit.
        QCoro::waitFor(log.append(record(now - 31 * day, QStringLiteral("旧"))));
        QCoro::waitFor(log.append(record(now - 29 * day, QStringLiteral("近"))));
        const std::vector<OrderedJson> entries = log.recent();
        QCOMPARE(entries.size(), size_t(1));
        QCOMPARE(morvik::jsonText(entries.front(), "trigger"), QStringLiteral("近"));

        // An unreadable log reads empty, and an append to it is dropped.
        QCoro::waitFor(box.preferences->setString(SyncSessionLog::kKey, QStringLiteral("{not json")));
        QVERIFY(log.recent().empty());
        QCoro::waitFor(log.append(record(now, QStringLiteral("x"))));
        QCOMPARE(box.preferences->getString(SyncSessionLog::kKey), QStringLiteral("{not json"));
    }

    // Each row: the states published one after another (with a pause of the
    // given seconds before each), and what the indicator shows after each.
    void theIndicatorFollowsTheStatus_data()
    {
        QTest::addColumn<QList<SyncUiState>>("states");
        QTest::addColumn<QList<int>>("pauses");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("manual pass with changes")
            << QList<SyncUiState>{state(SyncPhase::syncing), state(SyncPhase::ok, false, 2, 3)} << QList<int>{0, 0}
            << QStringList{"spinner", "success 5"};
        // Four seconds is exactly the limit: the success is already gone when the clock reaches
        // it.
        QTest::newRow("success ends after four seconds")
            << QList<SyncUiState>{state(SyncPhase::ok, true, 1, 0), state(SyncPhase::idle)} << QList<int>{0, 4}
            << QStringList{"success 1", "hidden"};
        // Idle does not cut a success short, so it is still shown after one second.
        QTest::newRow("idle a second after a success keeps it")
            << QList<SyncUiState>{state(SyncPhase::ok, true, 1, 0), state(SyncPhase::idle)} << QList<int>{0, 1}
            << QStringList{"success 1", "success 1"};
        QTest::newRow("quiet pass without changes shows nothing")
            << QList<SyncUiState>{state(SyncPhase::syncing, true), state(SyncPhase::idle)} << QList<int>{0, 0}
            << QStringList{"hidden", "hidden"};
        // A quiet pass does not replace the failure with a spinner, but the idle after it clears
        // the failure at once. The last state is not quiet and shows the spinner again.
        QTest::newRow("a failure stays while a quiet pass runs")
            << QList<SyncUiState>{state(SyncPhase::failed), state(SyncPhase::syncing, true), state(SyncPhase::idle),
                                  state(SyncPhase::syncing)}
            << QList<int>{0, 0, 0, 0} << QStringList{"failure", "failure", "hidden", "spinner"};
    }
    void theIndicatorFollowsTheStatus()
    {
        QFETCH(QList<SyncUiState>, states);
        QFETCH(QList<int>, pauses);
        QFETCH(QStringList, shown);
        morvik::FakeClock clock;
        morvik::SyncUiStateNotifier status;
        SyncVisualTracker tracker(status, [] { return true; }, clock);
        QCOMPARE(describe(tracker.visual()), QStringLiteral("hidden"));
        for (qsizetype i = 0; i < states.size(); ++i) {
            clock.advance(std::chrono::seconds(pauses[i]));
            status.setValue(states[i]);
            QCOMPARE(describe(tracker.visual()), shown[i]);
        }
    }

    void turningSyncOffHidesAtOnce()
    {
        morvik::FakeClock clock;
        morvik::SyncUiStateNotifier status;
        // The tracker gets this flag by reference through the callback, so the test can turn sync
        // off while the tracker lives.
        bool active = true;
        SyncVisualTracker tracker(status, [&active] { return active; }, clock);
        status.setValue(state(SyncPhase::ok, false, 3, 0));
        QCOMPARE(describe(tracker.visual()), QStringLiteral("success 3"));
        active = false;
        // The clock has not moved, so with sync still on the success would remain. With it off,
        // the visual goes at once, and the timer that would have ended the success must be gone
        // too.
        status.setValue(SyncUiState::idle());
        QCOMPARE(describe(tracker.visual()), QStringLiteral("hidden"));
        QCOMPARE(clock.activeTimerCount(), 0);
        tracker.dispose();
        // Sync counts as on again, so only the disposal can explain why the failure is not shown.
        active = true;
        status.setValue(state(SyncPhase::failed));
        QCOMPARE(describe(tracker.visual()), QStringLiteral("hidden"));
    }
};

WRENLY_TEST(SyncStatusTest)
#include "sync_status_test.moc"
