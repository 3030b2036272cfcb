/*
 * Simulates time for tests. Timers register with the clock that created them and hold absolute
 * deadlines; moving the time forward runs a loop that steps to the earliest due deadline, emits
 * that timer's timeout and searches again, so handlers run inside the advancing call. Clock and
 * timers may be destroyed in either order.
 */
#include "fake_clock.h"

#include <algorithm>
#include <limits>

namespace morvik {

class FakeTimer final : public Timer
{
public:
    explicit FakeTimer(FakeClock *clock)
        : m_clock(clock)
    {
        m_clock->m_timers.push_back(this);
    }

    ~FakeTimer() override
    {
        // Null once the clock is gone; otherwise unregistering keeps the loop in runUntil from
        // touching a dead timer.
        if (m_clock) {
            auto &timers = m_clock->m_timers;
            timers.erase(std::remove(timers.begin(), timers.end(), this), timers.end());
        }
    }

    void start(std::chrono::milliseconds interval) override
    {
        m_interval = interval.count();
        m_deadline = (m_clock ? m_clock->m_nowMs : 0) + m_interval;
        m_active = true;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }
    void setRepeating(bool repeating) override { m_repeating = repeating; }

    FakeClock *m_clock;
    qint64 m_interval = 0;
    qint64 m_deadline = 0;
    bool m_active = false;
    bool m_repeating = false;
};

FakeClock::FakeClock(qint64 startMs)
    : m_nowMs(startMs)
{
}

FakeClock::~FakeClock()
{
    for (FakeTimer *timer : m_timers) {
        timer->m_clock = nullptr;
    }
}

std::unique_ptr<Timer> FakeClock::createTimer()
{
    return std::make_unique<FakeTimer>(this);
}

void FakeClock::setNowMs(qint64 ms)
{
    // Going back in time (a corrected system clock) fires nothing.
    if (ms < m_nowMs) {
        // Deadlines stay absolute, so a timer due in 100 ms needs 600 ms after a step back of 500.
        m_nowMs = ms;
        return;
    }
    runUntil(ms);
}

void FakeClock::advance(std::chrono::milliseconds by)
{
    runUntil(m_nowMs + by.count());
}

int FakeClock::activeTimerCount() const
{
    return int(std::count_if(m_timers.begin(), m_timers.end(), [](FakeTimer *t) { return t->m_active; }));
}

void FakeClock::runUntil(qint64 targetMs)
{
    // A fired timer may start, stop or delete timers, so look the next one up afresh each time.
    for (;;) {
        FakeTimer *next = nullptr;
        qint64 earliest = std::numeric_limits<qint64>::max();
        for (FakeTimer *timer : m_timers) {
            // The strict comparison lets the timer registered first win when deadlines are equal.
            if (timer->m_active && timer->m_deadline <= targetMs && timer->m_deadline < earliest) {
                earliest = timer->m_deadline;
                next = timer;
            }
        }
        if (!next) {
            break;
        }
        m_nowMs = std::max(m_nowMs, earliest);
        // Starting at 1000 with a repeating 300, advance(1000) fires at 1300, 1600 and 1900 and
        // ends at 2000. A repeating interval of 0 would stay due for ever, so such a timer fires
        // once and turns inactive. The state changes before the signal because the handler may
        // restart or delete the timer.
        if (next->m_repeating && next->m_interval > 0) {
            next->m_deadline += next->m_interval;
        } else {
            next->m_active = false;
        }
        Q_EMIT next->timeout();
    }
    m_nowMs = std::max(m_nowMs, targetMs);
}

} // namespace morvik
