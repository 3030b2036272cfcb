/*
 * Counts reading time in segments and saves it as database rows. A segment runs until at most 180
 * s after the last activity, and when it ends its whole seconds are added to the current row.
 * Activity extends or restarts the segment, the repeating timer saves the row through checkpoint,
 * and pause, a change of day or close ends the segment. Activity and checkpoints count only
 * between start and close, and a closed tracker cannot be started again. Each save replaces the
 * row with the same id, so the values written are running totals, not increments.
 */
#include "reading_session_tracker.h"

#include "core/database/app_database.h"
#include "log/unified_log.h"

#include <QDateTime>
#include <QPointer>

#include <algorithm>

namespace wren {

std::function<void(const QString &)> ReadingSessionTracker::onSessionWritten;

ReadingSessionTracker::ReadingSessionTracker(AppDatabase &database, QString bookId, QString bookTitle,
                                             morvik::Clock &clock, std::optional<QString> startCfi,
                                             double startPercentage, QObject *parent)
    : QObject(parent)
    , m_database(database)
    , m_bookId(std::move(bookId))
    , m_bookTitle(std::move(bookTitle))
    , m_clock(clock)
    , m_timer(clock.createTimer())
    , m_startCfi(std::move(startCfi))
    , m_startPercentage(startPercentage)
{
    m_timer->setRepeating(true);
    connect(m_timer.get(), &morvik::Timer::timeout, this, &ReadingSessionTracker::checkpoint);
}

ReadingSessionTracker::~ReadingSessionTracker() = default;

// The day is taken in local time, so rows split at the user's midnight and not at UTC midnight.
QString ReadingSessionTracker::dateKey(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).date().toString(QStringLiteral("yyyy-MM-dd"));
}

void ReadingSessionTracker::start()
{
    if (m_started || m_closed) {
        return;
    }
    m_started = true;
    beginRow(m_clock.nowMs(), true);
    m_timer->start(std::chrono::milliseconds(kCheckpointIntervalMs));
}

void ReadingSessionTracker::beginRow(qint64 atMs, bool withSegment)
{
    // The finished row's seconds go into the visit total before the counter is cleared; close()
    // adds the last row itself.
    m_totalSeconds += m_rowSeconds;
    // The sequence number keeps ids apart when two rows begin at the same millisecond.
    m_rowId = QStringLiteral("rs_%1_%2").arg(atMs * 1000).arg(m_sequence);
    ++m_sequence;
    m_dateKey = dateKey(atMs);
    m_rowStartMs = atMs;
    // A following row starts where the previous one ended. The end values are kept, so until the
    // position moves, the new row starts and ends at the same place.
    if (m_endCfi) {
        m_startCfi = m_endCfi;
    }
    if (m_endPercentage) {
        m_startPercentage = *m_endPercentage;
    }
    m_rowSeconds = 0;
    m_pagesTurned = 0;
    m_rowEnd = atMs;
    if (withSegment) {
        m_segmentStart = atMs;
        // An earlier activity time is kept, so a row begun at midnight does not extend the window:
        // activity at 23:59:00 still counts only until 00:02:00.
        if (!m_lastActivityAt) {
            m_lastActivityAt = atMs;
        }
    }
}

void ReadingSessionTracker::closeSegment(qint64 atMs)
{
    if (m_segmentStart && atMs > *m_segmentStart) {
        // Fractions are dropped per segment: 61,900 ms adds 61 s. An end at or before the start
        // adds nothing, but the segment is still closed.
        m_rowSeconds += int((atMs - *m_segmentStart) / 1000);
        m_rowEnd = atMs;
    }
    m_segmentStart.reset();
}

// With activity at 100,000 ms and now at 400,000 ms the cap is 280,000 ms; the remaining two
// minutes are silence and do not count.
qint64 ReadingSessionTracker::segmentCap(qint64 nowMs) const
{
    return m_lastActivityAt ? std::min(nowMs, *m_lastActivityAt + kIdleTimeoutMs) : nowMs;
}

// Works out the row's seconds without closing the segment, so repeated checkpoints do not each
// round off a fraction of a second.
int ReadingSessionTracker::accruedSeconds(qint64 nowMs) const
{
    if (!m_segmentStart) {
        return m_rowSeconds;
    }
    const qint64 end = segmentCap(nowMs);
    return end > *m_segmentStart ? m_rowSeconds + int((end - *m_segmentStart) / 1000) : m_rowSeconds;
}

void ReadingSessionTracker::noteActivity()
{
    if (!m_started || m_paused || m_closed) {
        return;
    }
    const qint64 now = m_clock.nowMs();
    if (!m_segmentStart) {
        m_segmentStart = now;
    } else if (m_lastActivityAt && now > *m_lastActivityAt + kIdleTimeoutMs) {
        // After too long a silence the old segment ends where its window ran out and a new one
        // begins now. Activity at 0 and again at 200,000 ms counts 180 s and leaves out 20 s.
        closeSegment(*m_lastActivityAt + kIdleTimeoutMs);
        m_segmentStart = now;
    }
    m_lastActivityAt = now;
}

void ReadingSessionTracker::updatePosition(const QString &cfi, double percentage)
{
    if (!cfi.isEmpty()) {
        m_endCfi = cfi;
    }
    m_endPercentage = percentage;
}

void ReadingSessionTracker::notePageTurned(const QString &cfi, double percentage, int pages)
{
    if (!m_started || m_closed) {
        return;
    }
    // Position and page count are updated even while paused; noteActivity() then ignores the call,
    // so no time is counted.
    updatePosition(cfi, percentage);
    if (pages > 0) {
        m_pagesTurned += pages;
    }
    noteActivity();
}

void ReadingSessionTracker::rolloverIfNeeded(qint64 nowMs)
{
    if (m_rowId.isEmpty() || dateKey(nowMs) == m_dateKey) {
        return;
    }
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(nowMs);
    const qint64 midnight = now.date().startOfDay().toMSecsSinceEpoch();
    const std::optional<qint64> rememberedStart = m_segmentStart;
    bool continues = false;
    if (m_segmentStart) {
        const qint64 cap = m_lastActivityAt ? *m_lastActivityAt + kIdleTimeoutMs : nowMs;
        closeSegment(std::min(midnight, cap));
        // The segment carries on into the new day only if its window reaches midnight. Activity at
        // 23:50 closes it at 23:53, and the new row waits for activity before counting.
        continues = cap >= midnight;
    }
    // Must come before beginRow(): the task runs at once up to its first wait and has by then
    // copied the old row's fields, which beginRow() overwrites.
    writeRow(m_rowSeconds);
    beginRow(midnight, continues);
    // The segment may have begun after midnight, for instance on a resume at 00:10 before any
    // checkpoint. Its own start is restored, or the new row would also count the ten minutes since
    // midnight.
    if (continues && rememberedStart && *rememberedStart > midnight) {
        m_segmentStart = rememberedStart;
        m_lastActivityAt = rememberedStart;
    }
}

void ReadingSessionTracker::checkpoint()
{
    if (!m_started || m_closed) {
        return;
    }
    const qint64 now = m_clock.nowMs();
    rolloverIfNeeded(now);
    const int seconds = accruedSeconds(now);
    if (m_segmentStart) {
        m_rowEnd = segmentCap(now);
    }
    writeRow(seconds);
}

void ReadingSessionTracker::pause()
{
    if (!m_started || m_paused || m_closed) {
        return;
    }
    m_paused = true;
    m_timer->stop();
    closeSegment(segmentCap(m_clock.nowMs()));
    writeRow(m_rowSeconds);
}

void ReadingSessionTracker::resume()
{
    if (!m_started || !m_paused || m_closed) {
        return;
    }
    m_paused = false;
    const qint64 now = m_clock.nowMs();
    m_segmentStart = now;
    m_lastActivityAt = now;
    m_timer->start(std::chrono::milliseconds(kCheckpointIntervalMs));
}

QCoro::Task<int> ReadingSessionTracker::close()
{
    if (m_closed) {
        co_return 0;
    }
    // Set before anything waits, so a second call made while the last write is still running
    // returns 0.
    m_closed = true;
    m_timer->stop();
    const qint64 now = m_clock.nowMs();
    rolloverIfNeeded(now);
    closeSegment(segmentCap(now));
    m_totalSeconds += m_rowSeconds;
    const int total = m_totalSeconds;
    co_await writeRow(m_rowSeconds);
    co_return total;
}

QCoro::Task<> ReadingSessionTracker::writeRow(int seconds)
{
    // A row without a full second is not stored, so opening a book briefly leaves no trace.
    if (m_rowId.isEmpty() || seconds <= 0) {
        co_return;
    }
    ReadingSessionsCompanion row;
    row.id = m_rowId;
    row.bookId = m_bookId;
    row.bookTitle = m_bookTitle;
    row.date = m_dateKey;
    row.startMs = m_rowStartMs;
    row.endMs = m_rowEnd.value_or(m_rowStartMs);
    row.durationSeconds = seconds;
    row.startCfi = std::optional<QString>(m_startCfi);
    row.endCfi = std::optional<QString>(m_endCfi);
    row.startPercentage = std::optional<double>(m_startPercentage);
    row.endPercentage = std::optional<double>(m_endPercentage);
    row.pagesTurned = m_pagesTurned;
    // Copied because m_rowId may name the next day's row by the time the write completes.
    const QString rowId = m_rowId;
    // The row is complete in itself; the database may outlive this tracker.
    AppDatabase &database = m_database;
    try {
        auto write = database.insert(row, InsertMode::OrReplace);
        co_await std::move(write);
    } catch (const std::exception &error) {
        morvik::UnifiedLog::warn(QStringLiteral("ReaderStats"),
                                 QStringLiteral("write reading session failed: ") + QString::fromUtf8(error.what()));
        co_return;
    }
    if (onSessionWritten) {
        onSessionWritten(rowId);
    }
}

} // namespace wren
