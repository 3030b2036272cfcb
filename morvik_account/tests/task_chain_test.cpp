#include "task_outcome.h"
#include "test_registry.h"

#include "utils/task_chain.h"

#include <QCoro/QCoroTimer>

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
            return chain.run([&events, name, pause]() -> QCoro::Task<QString> {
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
        auto failing = chain.run([]() -> QCoro::Task<int> {
            co_await QCoro::sleepFor(1ms);
            throw std::runtime_error("disk full");
        });
        auto next = chain.run([]() -> QCoro::Task<int> { co_return 7; });
        QCOMPARE(wrenly::testing::errorText(wrenly::testing::settle(std::move(failing))), QStringLiteral("disk full"));
        QCOMPARE(QCoro::waitFor(next), 7);
    }

    void stepQueuingOnItsOwnChainFailsLoudly()
    {
        TaskChain chain;
        bool reentryDetected = false;
        auto outer = chain.run([&]() -> QCoro::Task<> {
            try {
                co_await chain.run([]() -> QCoro::Task<> { co_return; });
            } catch (const TaskChainReentryError &) {
                reentryDetected = true;
            }
        });
        QCoro::waitFor(outer);
        QVERIFY(reentryDetected);
        // The chain is still usable afterwards.
        auto after = chain.run([]() -> QCoro::Task<int> { co_return 1; });
        QCOMPARE(QCoro::waitFor(after), 1);
    }

    void manyStepsDoNotGrowTheStack()
    {
        TaskChain chain;
        int done = 0;
        std::vector<QCoro::Task<>> tasks;
        for (int i = 0; i < 20000; ++i) {
            tasks.push_back(chain.run([&done]() -> QCoro::Task<> {
                ++done;
                co_return;
            }));
        }
        QCoro::waitFor(tasks.back());
        QCOMPARE(done, 20000);
    }
};

WRENLY_TEST(TaskChainTest)
#include "task_chain_test.moc"
