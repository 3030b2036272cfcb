#pragma once

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <optional>

namespace morvik {

class Clock;

// Spaces the cloud calls of all engines of a host at least `interval` apart,
// twice that while the drive refuses calls, and ends the pass at the
// `abortAfter`-th refusal in a row. Measured on the clock's monotonic time.
class SyncThrottle
{
public:
    static constexpr std::chrono::milliseconds kDefaultInterval{700};
    static constexpr int kDefaultAbortAfter = 3;

    explicit SyncThrottle(Clock &clock, std::chrono::milliseconds interval = kDefaultInterval,
                          int abortAfter = kDefaultAbortAfter);

    // Resumes when the next call may start. The wait never exceeds the
    // effective interval, even when the clock went back.
    QCoro::Task<> pace();
    void noteSuccess();
    // Throws CloudRateLimitedException when this refusal is the abortAfter-th in
    // a row (and at every further one until a call succeeds).
    void noteRateLimit();

    int consecutiveRateLimits() const { return m_consecutiveRateLimits; }
    std::chrono::milliseconds interval() const { return m_interval; }

private:
    Clock &m_clock;
    std::chrono::milliseconds m_interval;
    int m_abortAfter;
    // No call yet: the first one never waits.
    std::optional<qint64> m_lastCallAt;
    int m_consecutiveRateLimits = 0;
};

// Whether a failed cloud call was refused for rate limiting: an HTTP answer
// with status 429 or 503, or an error text naming one (" 429", " 503",
// "too many requests", "service unavailable", or Baidu's "31045").
bool isRateLimitError(const std::exception &error);

} // namespace morvik
