#include "screen_closing.h"
#include "test_registry.h"

#include <QPointer>

using wrenly::testing::HeldGate;
using wrenly::testing::ScreenClosing;

namespace {

// A screen whose action waits on `gate`, then writes down whether it found itself still there.
class ToyScreen : public QObject
{
    Q_OBJECT
public:
    static QCoro::Task<> act(QPointer<ToyScreen> self, HeldGate *gate, QStringList *log)
    {
        co_await gate->pass();
        log->append(self ? QStringLiteral("went on") : QStringLiteral("found it closed"));
    }
};

} // namespace

// The harness itself: the order of start, close and release, and a row whose
// action never waits on its hold.
class ScreenClosingHarnessTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theScreenClosesBeforeTheHoldLetsGo()
    {
        HeldGate gate;
        QStringList log;
        auto screen = std::make_unique<ToyScreen>();
        ScreenClosing closing;
        closing.start = [&] {
            log.append(QStringLiteral("start"));
            auto task = ToyScreen::act(screen.get(), &gate, &log);
            Q_UNUSED(task)
        };
        closing.close = [&] {
            log.append(QStringLiteral("close"));
            screen.reset();
        };
        wrenly::testing::closeWhileHeld(gate, closing);
        QCOMPARE(log, (QStringList{"start", "close", "found it closed"}));
        // Released, the gate lets later callers pass at once.
        QCoro::waitFor(gate.pass());
        QVERIFY(!gate.reached());
    }

    void anActionThatNeverWaitsFailsItsRow()
    {
        HeldGate gate;
        ScreenClosing closing;
        closing.start = [] {};
        closing.close = [] {};
        QEXPECT_FAIL("", "the action waits on nothing", Continue);
        wrenly::testing::closeWhileHeld(gate, closing);
    }
};

WRENLY_TEST(ScreenClosingHarnessTest)

#include "screen_closing_test.moc"
