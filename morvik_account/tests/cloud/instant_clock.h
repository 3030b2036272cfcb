#pragma once

#include "platform/clock.h"

#include <QDateTime>
#include <QList>
#include <QTimer>

namespace cloudtest {

// Timers that fire on the next turn of the event loop and remember how long
// they were asked to wait: retry delays without the wait.
class InstantClock final : public morvik::Clock
{
public:
    QList<qint64> waits;

    qint64 nowMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
    std::unique_ptr<morvik::Timer> createTimer() override { return std::make_unique<InstantTimer>(this); }

private:
    class InstantTimer final : public morvik::Timer
    {
    public:
        explicit InstantTimer(InstantClock *clock)
            : m_clock(clock)
        {
        }
        void start(std::chrono::milliseconds interval) override
        {
            m_clock->waits.append(interval.count());
            m_active = true;
            QTimer::singleShot(0, this, [this] {
                if (m_active) {
                    m_active = false;
                    Q_EMIT timeout();
                }
            });
        }
        void stop() override { m_active = false; }
        bool isActive() const override { return m_active; }
        void setRepeating(bool) override {}

    private:
        InstantClock *m_clock;
        bool m_active = false;
    };
};

} // namespace cloudtest
