#pragma once

#include <QtGlobal>

#include <chrono>
#include <optional>

namespace morvik {

// When an engine's automatic pass may start: at least `minGap` after the
// previous automatic start, and not while a failure back-off is in force. The
// back-off doubles with every failed pass and clears with a successful one,
// whatever started it. Times are monotonic milliseconds.
class AutoSyncGate
{
public:
    static constexpr std::chrono::milliseconds kMinGap{30'000};
    static constexpr std::chrono::milliseconds kInitialBackoff{2'000};
    static constexpr std::chrono::milliseconds kMaxBackoff{300'000};

    // How long an automatic pass must still wait; zero when it may start now.
    // A clock that went back never makes the gap longer than minGap.
    std::chrono::milliseconds delayUntil(qint64 nowMs) const;
    void noteSuccess();
    void noteFailure();
    void setLastAutoStart(qint64 nowMs) { m_lastAutoStart = nowMs; }

    std::chrono::milliseconds backoff() const { return m_backoff; }

private:
    std::optional<qint64> m_lastAutoStart;
    std::chrono::milliseconds m_backoff{0};
};

} // namespace morvik
