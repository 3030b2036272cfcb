/*
 * Implements the real clock and its timers on Qt, plus a sleep that works with any Clock because
 * it takes its timer from the virtual createTimer.
 */
#include "clock.h"

#include <QCoro/QCoroSignal>
#include <QElapsedTimer>
#include <QTimer>

namespace morvik {

namespace {

class QtTimer final : public Timer
{
public:
    QtTimer()
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, &Timer::timeout);
    }

    void start(std::chrono::milliseconds interval) override { m_timer.start(interval); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }
    void setRepeating(bool repeating) override { m_timer.setSingleShot(!repeating); }

private:
    QTimer m_timer;
};

} // namespace

QCoro::Task<> Clock::sleep(std::chrono::milliseconds interval)
{
    // Held in the coroutine frame, so the timer outlives the suspension and is destroyed once the
    // wait ends.
    std::unique_ptr<Timer> timer = createTimer();
    timer->start(interval);
    co_await qCoro(timer.get(), &Timer::timeout);
}

Clock &Clock::system()
{
    static SystemClock clock;
    return clock;
}

qint64 SystemClock::nowMs() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

qint64 SystemClock::monotonicMs() const
{
    // Starts on the first call, which therefore returns about 0; only differences between two
    // readings mean anything.
    static const QElapsedTimer origin = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return origin.elapsed();
}

std::unique_ptr<Timer> SystemClock::createTimer()
{
    return std::make_unique<QtTimer>();
}

} // namespace morvik
