#pragma once

#include "clock.h"

#include <vector>

namespace morvik {

// A clock for tests: time moves only through setNowMs() and advance(), which fire
// the due timers in deadline order, each at its own deadline.
class FakeClock final : public Clock
{
public:
    explicit FakeClock(qint64 startMs = 1'700'000'000'000);
    ~FakeClock() override;

    qint64 nowMs() const override { return m_nowMs; }
    std::unique_ptr<Timer> createTimer() override;

    void setNowMs(qint64 ms);
    void setNow(const QDateTime &time) { setNowMs(time.toMSecsSinceEpoch()); }
    void advance(std::chrono::milliseconds by);

    int activeTimerCount() const;

private:
    friend class FakeTimer;
    void runUntil(qint64 targetMs);

    qint64 m_nowMs;
    std::vector<class FakeTimer *> m_timers;
};

} // namespace morvik
