#pragma once

#include "cloud/engine/sync_result.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "utils/ordered_json.h"

#include <QCoro/QCoroTask>

#include <vector>

namespace wren {

// The last 50 finished sync passes, newest first, as the sync history page
// lists them. Kept in the preferences as one JSON array; never fails towards
// its callers.
class SyncSessionLog
{
public:
    static inline const QString kKey = QStringLiteral("reader_wren.cloudsync.sessions.v1");
    static constexpr int kCapacity = 50;
    static constexpr qint64 kWindowMs = 2'592'000'000; // 30 days

    SyncSessionLog(morvik::Preferences &preferences, morvik::Clock &clock = morvik::Clock::system());

    // The process's one log, installed at start-up.
    static SyncSessionLog *instance();
    static void setInstance(SyncSessionLog *log);

    // Keys in this order: ts, trigger, backend, ok, pulled, pushed, skipped, ms,
    // and error only for a failed pass.
    static morvik::OrderedJson entryOf(const morvik::SyncSessionRecord &record);

    // Adds the entry first and drops the oldest beyond 50. Appends take effect
    // in call order; one that cannot read or write the log is dropped.
    QCoro::Task<> append(morvik::SyncSessionRecord record);
    // The entries of the last 30 days, newest first; empty when the log cannot be read.
    std::vector<morvik::OrderedJson> recent() const;

private:
    morvik::Preferences &m_preferences;
    morvik::Clock &m_clock;
};

} // namespace wren
