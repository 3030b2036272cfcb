/*
 * Pins down the behaviour of FakeClock, on which time moves when a test calls advance. Timers fire
 * inside that call, in the order of their deadlines, while a coroutine asleep on the clock also
 * needs the event loop to run before it goes on.
 */
#include "test_registry.h"

#include "platform/fake_clock.h"

using namespace morvik;
using namespace std::chrono_literals;

class ClockTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fakeTimersFireAtTheirDeadlinesInOrder()
    {
        FakeClock clock(1000);
        QList<std::pair<QString, qint64>> fired;
        auto slow = clock.createTimer();
        auto fast = clock.createTimer();
        auto repeating = clock.createTimer();
        repeating->setRepeating(true);
        QObject::connect(slow.get(), &Timer::timeout, [&] { fired.append({QStringLiteral("slow"), clock.nowMs()}); });
        QObject::connect(fast.get(), &Timer::timeout, [&] { fired.append({QStringLiteral("fast"), clock.nowMs()}); });
        QObject::connect(repeating.get(), &Timer::timeout,
                         [&] { fired.append({QStringLiteral("tick"), clock.nowMs()}); });
        slow->start(30s);
        fast->start(10s);
        repeating->start(20s);

        clock.advance(45s);
        // One step of 45 s passes four deadlines, and each callback reads its own deadline as the
        // current time, not the end of the step. From a start of 1000 the ticks fall at 21000 and
        // 41000; the next, at 61000, lies beyond 46000.
        const QList<std::pair<QString, qint64>> expected{
            {QStringLiteral("fast"), 11000}, {QStringLiteral("tick"), 21000}, {QStringLiteral("slow"), 31000},
            {QStringLiteral("tick"), 41000}};
        QCOMPARE(fired, expected);
        QCOMPARE(clock.nowMs(), 46000);
        QVERIFY(!slow->isActive());
        QVERIFY(repeating->isActive());
    }

    void restartedAndStoppedTimers()
    {
        FakeClock clock(0);
        int fires = 0;
        auto debounce = clock.createTimer();
        QObject::connect(debounce.get(), &Timer::timeout, [&] { ++fires; });
        debounce->start(1000ms);
        clock.advance(900ms);
        debounce->start(1000ms); // a debounce restarts on every event
        clock.advance(900ms);
        // The restart at 900 moved the deadline from 1000 to 1900, and the clock stands at 1800;
        // the last 100 ms reach it.
        QCOMPARE(fires, 0);
        clock.advance(100ms);
        QCOMPARE(fires, 1);
        debounce->start(1000ms);
        debounce->stop();
        clock.advance(5s);
        QCOMPARE(fires, 1);
    }

    void sleepResumesOnFakeTime()
    {
        FakeClock clock(0);
        bool woke = false;
        // The coroutine reads its captures through the lambda object, so the lambda must
        // outlive the task rather than die with the statement that started it.
        auto sleeper = [&]() -> QCoro::Task<> {
            co_await clock.sleep(30s);
            woke = true;
        };
        // A QCoro task runs at once up to its first suspension, so the sleep is counted from 0,
        // before the clock advances.
        auto task = sleeper();
        // The awaiting coroutine resumes from the event loop once the timer fired.
        clock.advance(29s);
        QCoreApplication::processEvents();
        QVERIFY(!woke);
        clock.advance(1s);
        QTRY_VERIFY(woke);
    }
};

WRENLY_TEST(ClockTest)
#include "clock_test.moc"
