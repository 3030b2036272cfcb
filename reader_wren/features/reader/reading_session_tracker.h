#pragma once

#include "platform/clock.h"
#include "reader_page_message_handler.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace wren {

class AppDatabase;

// Measures how long a book is really read while a reader is open and writes it
// as rows of `reading_sessions`: each activity keeps a 180 s window counting,
// longer silences do not count, and a visit that passes midnight becomes one
// row per local day. Rows are rewritten at every 60 s checkpoint with growing
// values.
// A reading visit as a reader screen drives it.
class ReadingVisit : public ReadingProgressSink
{
public:
    virtual void start() = 0;
    virtual void checkpoint() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual QCoro::Task<int> close() = 0;
};

class ReadingSessionTracker : public QObject, public ReadingVisit
{
    Q_OBJECT
public:
    static constexpr qint64 kIdleTimeoutMs = 180'000;
    static constexpr int kCheckpointIntervalMs = 60'000;

    // Called with the row id after every row write; cloud sync installs it.
    static std::function<void(const QString &rowId)> onSessionWritten;

    ReadingSessionTracker(AppDatabase &database, QString bookId, QString bookTitle, morvik::Clock &clock,
                          std::optional<QString> startCfi, double startPercentage, QObject *parent = nullptr);
    ~ReadingSessionTracker() override;

    void start() override;
    void noteActivity() override;
    void updatePosition(const QString &cfi, double percentage) override;
    void notePageTurned(const QString &cfi, double percentage, int pages = 1) override;
    void checkpoint() override;
    void pause() override;
    void resume() override;
    // The first call ends the visit and returns every second this tracker
    // wrote; later calls return 0 at once.
    QCoro::Task<int> close() override;

    QString rowId() const { return m_rowId; }
    bool isPaused() const { return m_paused; }
    bool isClosed() const { return m_closed; }

private:
    void beginRow(qint64 atMs, bool withSegment);
    void closeSegment(qint64 atMs);
    int accruedSeconds(qint64 nowMs) const;
    qint64 segmentCap(qint64 nowMs) const;
    void rolloverIfNeeded(qint64 nowMs);
    QCoro::Task<> writeRow(int seconds);
    static QString dateKey(qint64 ms);

    AppDatabase &m_database;
    QString m_bookId;
    QString m_bookTitle;
    morvik::Clock &m_clock;
    std::unique_ptr<morvik::Timer> m_timer;

    std::optional<QString> m_startCfi;
    double m_startPercentage;
    std::optional<QString> m_endCfi;
    std::optional<double> m_endPercentage;
    QString m_rowId;
    QString m_dateKey;
    qint64 m_rowStartMs = 0;
    int m_pagesTurned = 0;
    int m_rowSeconds = 0;
    int m_totalSeconds = 0;
    std::optional<qint64> m_segmentStart;
    std::optional<qint64> m_lastActivityAt;
    std::optional<qint64> m_rowEnd;
    int m_sequence = 0;
    bool m_started = false;
    bool m_paused = false;
    bool m_closed = false;
};

} // namespace wren
