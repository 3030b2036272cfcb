#pragma once

#include <QDateTime>
#include <QObject>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

namespace morvik {

// A timer that a test clock can drive. Single-shot unless made repeating.
class Timer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~Timer() override = default;

    virtual void start(std::chrono::milliseconds interval) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    virtual void setRepeating(bool repeating) = 0;

Q_SIGNALS:
    void timeout();
};

// The source of "now" and of timers. Services take a Clock so that tests can run
// rules measured in seconds or days without waiting.
class Clock
{
public:
    virtual ~Clock() = default;

    virtual qint64 nowMs() const = 0;
    // Milliseconds that only ever move forward, for measuring spans: a wall
    // clock set back by the user must not turn a short wait into hours. The
    // default follows nowMs(), which is what a test clock wants.
    virtual qint64 monotonicMs() const { return nowMs(); }
    virtual std::unique_ptr<Timer> createTimer() = 0;

    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(nowMs()); }

    // Resumes after `interval` of this clock's time.
    QCoro::Task<> sleep(std::chrono::milliseconds interval);

    // The process-wide real clock.
    static Clock &system();
};

class SystemClock final : public Clock
{
public:
    qint64 nowMs() const override;
    qint64 monotonicMs() const override;
    std::unique_ptr<Timer> createTimer() override;
};

} // namespace morvik
