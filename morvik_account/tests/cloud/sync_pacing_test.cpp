#include "test_registry.h"

#include "cloud/engine/auto_sync_gate.h"
#include "cloud/engine/cloud_rate_limited_exception.h"
#include "cloud/engine/sync_throttle.h"
#include "cloud/transport/cloud_http_error.h"
#include "platform/fake_clock.h"

using namespace morvik;
using namespace std::chrono_literals;

namespace {

// How long (in the fake clock's time) one pace() held its caller back.
qint64 waitOf(SyncThrottle &throttle, FakeClock &clock)
{
    const qint64 start = clock.nowMs();
    QCoro::Task<> pace = throttle.pace();
    QCoreApplication::processEvents();
    while (!pace.isReady()) {
        clock.advance(1ms);
        // The sleeping coroutine resumes from the event loop.
        QCoreApplication::processEvents();
        if (clock.nowMs() - start > 100'000) {
            return -1;
        }
    }
    return clock.nowMs() - start;
}

HttpFailure refusal(int status)
{
    return HttpFailure(HttpFailure::Kind::BadResponse, HttpResponse{status, {}, {}});
}

// Runs noteRateLimit and tells the count it threw with, or 0.
int rateLimitThrow(SyncThrottle &throttle)
{
    try {
        throttle.noteRateLimit();
    } catch (const CloudRateLimitedException &error) {
        return error.count();
    }
    return 0;
}

} // namespace

class SyncPacingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void callsAreSpacedFromTheLastOne()
    {
        FakeClock clock;
        SyncThrottle throttle(clock);
        QCOMPARE(waitOf(throttle, clock), 0);
        clock.advance(200ms);
        QCOMPARE(waitOf(throttle, clock), 500);
        throttle.noteRateLimit();
        clock.advance(200ms);
        QCOMPARE(waitOf(throttle, clock), 1200);
        throttle.noteSuccess();
        clock.advance(1s);
        QCOMPARE(waitOf(throttle, clock), 0);

        SyncThrottle unpaced(clock, 0ms);
        QCOMPARE(waitOf(unpaced, clock), 0);
        QCOMPARE(waitOf(unpaced, clock), 0);
    }

    void aClockGoingBackNeverHoldsAPassForHours()
    {
        FakeClock clock;
        SyncThrottle throttle(clock);
        QCOMPARE(waitOf(throttle, clock), 0);
        clock.setNowMs(clock.nowMs() - 3 * 3600 * 1000);
        QVERIFY(waitOf(throttle, clock) <= 700);

        AutoSyncGate gate;
        gate.setLastAutoStart(clock.nowMs());
        QVERIFY(gate.delayUntil(clock.nowMs() - 3 * 3600 * 1000) <= 30s);
    }

    void thirdRefusalInARowEndsThePass()
    {
        FakeClock clock;
        SyncThrottle throttle(clock);
        QCOMPARE(rateLimitThrow(throttle), 0);
        QCOMPARE(rateLimitThrow(throttle), 0);
        throttle.noteSuccess();
        QCOMPARE(rateLimitThrow(throttle), 0);

        SyncThrottle refused(clock);
        QCOMPARE(rateLimitThrow(refused), 0);
        QCOMPARE(rateLimitThrow(refused), 0);
        QCOMPARE(rateLimitThrow(refused), 3);
        // The count stays up until a call succeeds: the next pass stops at once.
        QCOMPARE(rateLimitThrow(refused), 4);
        QCOMPARE(QString::fromUtf8(CloudRateLimitedException(3).what()),
                 QStringLiteral("云盘限流（连续 3 次 429/503），已中止本轮，稍后自动续传"));
    }

    void rateLimitErrors()
    {
        QVERIFY(isRateLimitError(refusal(429)));
        QVERIFY(isRateLimitError(refusal(503)));
        QVERIFY(!isRateLimitError(refusal(500)));
        // The status decides even when the text says nothing of it.
        QVERIFY(isRateLimitError(CloudHttpError(HttpFailure::Kind::BadResponse, HttpResponse{503, {}, {}}, "x")));
        QVERIFY(isRateLimitError(std::runtime_error("WebDAV 下载失败: HTTP 503")));
        QVERIFY(!isRateLimitError(std::runtime_error("code E503")));
        QVERIFY(isRateLimitError(std::runtime_error("Too Many Requests")));
        QVERIFY(isRateLimitError(std::runtime_error("Service Unavailable")));
        QVERIFY(isRateLimitError(std::runtime_error("errno 31045")));
        QVERIFY(!isRateLimitError(std::runtime_error("HTTP 404")));
        QVERIFY(!isRateLimitError(HttpFailure(HttpFailure::Kind::ConnectionError)));
    }

    void gateSpacesAutomaticPassesAndBacksOff()
    {
        AutoSyncGate gate;
        QCOMPARE(gate.delayUntil(1'000'000), 0ms);
        gate.setLastAutoStart(1'000'000);
        QCOMPARE(gate.delayUntil(1'010'000), 20s);
        QCOMPARE(gate.delayUntil(1'040'000), 0ms);
        for (int i = 0; i < 3; ++i) {
            gate.noteFailure();
        }
        QCOMPARE(gate.backoff(), 8s);
        QCOMPARE(gate.delayUntil(1'010'000), 20s);
        QCOMPARE(gate.delayUntil(1'040'000), 8s);
        gate.noteSuccess();
        QCOMPARE(gate.delayUntil(1'040'000), 0ms);

        for (int i = 0; i < 5; ++i) {
            gate.noteFailure();
        }
        QCOMPARE(gate.backoff(), 32s);
        for (int i = 0; i < 4; ++i) {
            gate.noteFailure();
        }
        QCOMPARE(gate.backoff(), 300s);
    }
};

WRENLY_TEST(SyncPacingTest)
#include "sync_pacing_test.moc"
