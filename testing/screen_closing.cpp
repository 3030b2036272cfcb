/*
 * Destroys a screen while its action is suspended, then resumes the action and turns the event
 * loop until nothing more happens. closeWhileHeld() does this for any Hold; HeldGate is one built
 * on a signal that wakes every coroutine parked in pass(). ScreenClosingTest runs the table rows
 * of one area through QtTest.
 */
#include "screen_closing.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QDeadlineTimer>
#include <QPointer>
#include <QTest>
#include <QThread>

namespace wrenly::testing {

namespace {

constexpr int kReachMs = 5'000;
constexpr int kSettleMs = 10'000;
// Turns without an event after which the scene counts as settled: workers
// answer well within it.
constexpr int kQuietTurns = 10;
constexpr unsigned long kTurnMs = 5;

// Runs one turn of the event loop, deferred deletions included; true when something happened.
bool turn()
{
    // Sent by hand because processEvents() does not deliver deferred deletions.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents);
}

} // namespace

void HeldGate::release()
{
    // Disarmed before the signal, so a resumed coroutine that calls pass() again does not park
    // once more.
    m_armed = false;
    Q_EMIT released();
}

QCoro::Task<> HeldGate::pass()
{
    if (!m_armed) {
        co_return;
    }
    // The gate may be destroyed during the wait; the guard keeps the count from being touched
    // then.
    QPointer<HeldGate> self(this);
    ++m_waiting;
    co_await qCoro(this, &HeldGate::released);
    if (self) {
        --m_waiting;
    }
}

void closeWhileHeld(Hold &hold, const ScreenClosing &closing)
{
    hold.arm();
    closing.start();
    QDeadlineTimer reach(kReachMs);
    while (!hold.reached() && !reach.hasExpired()) {
        if (!turn()) {
            QThread::msleep(kTurnMs);
        }
    }
    // Sampled before release(), which lets the waiting count drop to 0, and verified last so a
    // failure still closes and settles the scene.
    const bool reached = hold.reached();
    closing.close();
    hold.release();
    QDeadlineTimer settle(kSettleMs);
    int quiet = 0;
    while (quiet < kQuietTurns && !settle.hasExpired()) {
        const bool busy = turn();
        const bool idle = !closing.idle || closing.idle();
        if (busy || !idle) {
            quiet = 0;
        } else {
            ++quiet;
        }
        if (!busy) {
            QThread::msleep(kTurnMs);
        }
    }
    QVERIFY2(reached, "the action never came to wait on its hold");
    QVERIFY2(!settle.hasExpired(), "the scene did not settle after the screen closed");
}

// Only a reference to the rows is kept, so the table must outlive the test.
ScreenClosingTest::ScreenClosingTest(QString area, const std::vector<ScreenClosingRow> &rows)
    : m_area(std::move(area))
    , m_rows(rows)
{
}

void ScreenClosingTest::closeDuringAction_data()
{
    QTest::addColumn<int>("row");
    for (int i = 0; i < int(m_rows.size()); ++i) {
        const ScreenClosingRow &row = m_rows[size_t(i)];
        if (row.area == m_area) {
            const QByteArray tag = (row.screen + QLatin1Char('/') + row.action).toUtf8();
            // The index counts the whole table: for areas a, b, a, the test of a gets rows 0 and
            // 2.
            QTest::newRow(tag.constData()) << i;
        }
    }
}

void ScreenClosingTest::closeDuringAction()
{
    QFETCH(int, row);
    m_rows[size_t(row)].run();
}

} // namespace wrenly::testing
