/*
 * Tests TaskChain, which runs queued coroutine steps one at a time and hands back a task per step.
 * The first class covers order, failure, long queues and the chain's destruction; the second
 * covers a step that queues on its own chain, which has to fail because both would wait for each
 * other. The tests drive the event loop through waitFor, settle or settleWithin, and record events
 * in locals that the steps capture by reference, so those locals must outlive the steps.
 */
#include "task_outcome.h"
#include "test_registry.h"

#include "utils/task_chain.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

#include <functional>

using namespace morvik;
using namespace std::chrono_literals;

class TaskChainTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void runsStepsOneAfterAnotherInOrder()
    {
        TaskChain chain;
        QStringList events;
        auto step = [&](QString name, std::chrono::milliseconds pause) {
            // Steps b and c start after this lambda has returned, so name and pause are captured
            // by value. The captures are read again after the sleep, which relies on run keeping
            // the callable alive until its step ends.
            return chain.run([&events, name, pause]() -> StepTask<QString> {
                events.append(name + QStringLiteral(":start"));
                co_await QCoro::sleepFor(pause);
                events.append(name + QStringLiteral(":end"));
                co_return name;
            });
        };
        // The first step pauses longest: a chain that let steps overlap would interleave.
        auto a = step(QStringLiteral("a"), 30ms);
        auto b = step(QStringLiteral("b"), 1ms);
        auto c = step(QStringLiteral("c"), 10ms);
        // Waiting for the last step first is enough to finish all three; a and b then still hand
        // over their stored results. With overlapping steps the ends would come as b, c, a, after
        // 1, 10 and 30 ms.
        QCOMPARE(QCoro::waitFor(c), QStringLiteral("c"));
        QCOMPARE(QCoro::waitFor(a), QStringLiteral("a"));
        QCOMPARE(QCoro::waitFor(b), QStringLiteral("b"));
        QCOMPARE(events, (QStringList{QStringLiteral("a:start"), QStringLiteral("a:end"), QStringLiteral("b:start"),
                                      QStringLiteral("b:end"), QStringLiteral("c:start"), QStringLiteral("c:end")}));
        QVERIFY(!chain.isBusy());
    }

    void failedStepReachesItsCallerAndTheChainGoesOn()
    {
        TaskChain chain;
        auto failing = chain.run([]() -> StepTask<int> {
            co_await QCoro::sleepFor(1ms);
            throw std::runtime_error("disk full");
        });
        // Queued while the failing step is still asleep, so it shows that an exception does not
        // block what comes after it.
        auto next = chain.run([]() -> StepTask<int> { co_return 7; });
        QCOMPARE(wrenly::testing::errorText(wrenly::testing::settle(std::move(failing))), QStringLiteral("disk full"));
        QCOMPARE(QCoro::waitFor(next), 7);
    }

    void manyStepsDoNotGrowTheStack()
    {
        TaskChain chain;
        int done = 0;
        std::vector<QCoro::Task<>> tasks;
        // None of these steps suspends. If finishing one step ran the next from inside the same
        // call, the calls could nest up to 20000 deep and overflow the stack.
        for (int i = 0; i < 20000; ++i) {
            tasks.push_back(chain.run([&done]() -> StepTask<> {
                ++done;
                co_return;
            }));
        }
        // Steps run in order, so once the last one is done the counter must have reached 20000.
        QCoro::waitFor(tasks.back());
        QCOMPARE(done, 20000);
    }

    // The owner of a chain can go while a read is still out: the running step
    // ends without touching the chain, and no queued step starts on the dead
    // owner: its caller is told instead.
    void aChainDestroyedDuringAStepStartsNothingMore()
    {
        auto chain = std::make_unique<TaskChain>();
        bool secondStarted = false;
        auto first = chain->run([]() -> StepTask<int> {
            co_await QCoro::sleepFor(5ms);
            co_return 1;
        });
        auto second = chain->run([&secondStarted]() -> StepTask<int> {
            secondStarted = true;
            co_return 2;
        });
        // At this point the first step is in its sleep and the second is still queued.
        chain.reset();
        QCOMPARE(QCoro::waitFor(first), 1);
        QVERIFY(wrenly::testing::errorOf<TaskChainClosedError>(wrenly::testing::settle(std::move(second))));
        QVERIFY(!secondStarted);
    }
};

namespace {

// Takes the function by value so that the coroutine frame owns it across the sleep. The call to
// next happens after the event loop has resumed this helper, not within the step's first run.
StepTask<> pauseThen(std::function<QCoro::Task<>()> next)
{
    co_await QCoro::sleepFor(1ms);
    co_await next();
}

} // namespace

class TaskChainReentryTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // However deep in its step, work queued on the step's own chain fails
    // instead of waiting for the step that waits for it.
    void stepQueuingOnItsOwnChainFailsAtAnyPoint_data()
    {
        QTest::addColumn<int>("where");
        QTest::newRow("before the first suspension") << 0;
        QTest::newRow("after a suspension") << 1;
        QTest::newRow("in a helper after its suspension") << 2;
    }
    void stepQueuingOnItsOwnChainFailsAtAnyPoint()
    {
        QFETCH(int, where);
        TaskChain chain;
        // Queues an empty step on the chain that is running the outer step. Awaiting it would
        // deadlock if it were queued like any other work.
        auto nested = [&chain]() { return chain.run([]() -> StepTask<> { co_return; }); };
        auto outer = chain.run([&]() -> StepTask<> {
            if (where == 1) {
                co_await QCoro::sleepFor(1ms);
            }
            if (where == 2) {
                co_await pauseThen(nested);
            } else {
                co_await nested();
            }
        });
        // The time limit turns a deadlock into a failed check instead of a test run that hangs.
        const auto outcome = wrenly::testing::settleWithin(std::move(outer), 5s);
        QVERIFY2(outcome, "the chain deadlocked");
        QVERIFY(wrenly::testing::errorOf<TaskChainReentryError>(*outcome));
        // The chain is still usable afterwards.
        QCOMPARE(QCoro::waitFor(chain.run([]() -> StepTask<int> { co_return 1; })), 1);
    }

    void othersQueueWhileAStepIsSuspended()
    {
        TaskChain chain;
        TaskChain other;
        QStringList events;
        auto first = chain.run([&]() -> StepTask<> {
            co_await QCoro::sleepFor(20ms);
            // Another chain is no re-entry.
            co_await other.run([&]() -> StepTask<> {
                events.append(QStringLiteral("other"));
                co_return;
            });
            events.append(QStringLiteral("first"));
        });
        QCoro::Task<> second;
        // Fires at 5 ms, while the first step sleeps until 20 ms. The callback runs outside the
        // step, so its work has to be queued and not refused as re-entry, although the same chain
        // is busy.
        QTimer::singleShot(5ms, [&] {
            second = chain.run([&]() -> StepTask<> {
                events.append(QStringLiteral("second"));
                co_return;
            });
        });
        QVERIFY(wrenly::testing::settleWithin(std::move(first), 5s)->ok());
        // The second step may run only after the first one's caller has its result, so the list is
        // polled.
        QTRY_COMPARE(events, (QStringList{QStringLiteral("other"), QStringLiteral("first"), QStringLiteral("second")}));
        // With no step running, the marker for the current chain must be cleared again; a leftover
        // would make later outside calls look like re-entry.
        QVERIFY(currentStepChain() == nullptr);
    }
};

WRENLY_TEST(TaskChainTest)
WRENLY_TEST(TaskChainReentryTest)
#include "task_chain_test.moc"
