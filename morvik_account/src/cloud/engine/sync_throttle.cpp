/*
 * Paces cloud calls by remembering when the last one was let through and how many refusals came in
 * a row. A caller awaits pace() before a call and reports noteSuccess() or noteRateLimit() after
 * it. That count doubles the next wait and, at the limit, becomes an exception.
 */
#include "sync_throttle.h"

#include "cloud_rate_limited_exception.h"
#include "network/http_client.h"
#include "platform/clock.h"

#include <QString>

#include <algorithm>

namespace morvik {

SyncThrottle::SyncThrottle(Clock &clock, std::chrono::milliseconds interval, int abortAfter)
    : m_clock(clock)
    , m_interval(interval)
    , m_abortAfter(abortAfter)
{
}

QCoro::Task<> SyncThrottle::pace()
{
    if (m_interval.count() <= 0) {
        co_return;
    }
    const qint64 effective = m_consecutiveRateLimits > 0 ? m_interval.count() * 2 : m_interval.count();
    if (m_lastCallAt) {
        const qint64 elapsed = m_clock.monotonicMs() - *m_lastCallAt;
        // At a 700 ms interval, a call 200 ms ago gives a wait of 500 ms, or 1200 ms after a
        // refusal.
        const qint64 wait = std::clamp<qint64>(effective - elapsed, 0, effective);
        if (wait > 0) {
            co_await m_clock.sleep(std::chrono::milliseconds(wait));
        }
    }
    m_lastCallAt = m_clock.monotonicMs();
}

void SyncThrottle::noteSuccess()
{
    m_consecutiveRateLimits = 0;
}

void SyncThrottle::noteRateLimit()
{
    ++m_consecutiveRateLimits;
    if (m_consecutiveRateLimits >= m_abortAfter) {
        throw CloudRateLimitedException(m_consecutiveRateLimits);
    }
}

bool isRateLimitError(const std::exception &error)
{
    if (const auto *failure = dynamic_cast<const HttpFailure *>(&error)) {
        if (failure->response() && (failure->response()->status == 429 || failure->response()->status == 503)) {
            return true;
        }
    }
    const QString text = QString::fromUtf8(error.what()).toLower();
    // The leading space keeps a longer number such as 1429 from matching.
    for (const char *mark : {" 429", " 503", "too many requests", "service unavailable", "31045"}) {
        if (text.contains(QLatin1String(mark))) {
            return true;
        }
    }
    return false;
}

} // namespace morvik
