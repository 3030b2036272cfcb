#pragma once

#include "core/database/database_rows.h"
#include "features/library/books_storage.h"
#include "features/library/highlight_repository.h"
#include "features/library/models/book.h"
#include "features/stats/reading_stats_models.h"

#include "utils/ordered_json.h"

#include <QByteArray>
#include <QCoro/QCoroTask>

#include <vector>

namespace wren {

class ReadingStatsRepository;
class UserActivityRepository;

// The whole library as external agents read it from the drive
// ("reading-snapshot.json"): books with their highlights and notes, every
// reading session, the daily totals and the activity log.
struct ReadingSnapshot
{
    morvik::OrderedJson document;

    const morvik::OrderedJson &toJson() const { return document; }
    // Compact JSON, a line feed, UTF-8.
    QByteArray encode() const;

    // What the snapshot is made of, as the repositories give it.
    struct Sources
    {
        qint64 exportedAtMs = 0;
        QList<Book> books;
        HighlightsByBook highlights;
        std::vector<ReadingSession> sessions;
        QList<SessionDayRollup> days;
        std::vector<UserActivity> activities;
    };
    // Books newest read first (an unread book by its addition time); pure.
    static ReadingSnapshot assemble(const Sources &sources);
};

// Reads the snapshot's sources on the database worker and puts the document
// together off the UI thread.
class ReadingSnapshotBuilder
{
public:
    ReadingSnapshotBuilder(BooksStorage &books, HighlightRepository &highlights, ReadingStatsRepository &stats,
                           UserActivityRepository &activities, morvik::Clock &clock = morvik::Clock::system());

    QCoro::Task<ReadingSnapshot> build();
    // build() and encode(), the encoding off the UI thread too.
    QCoro::Task<QByteArray> buildEncoded();

private:
    QCoro::Task<ReadingSnapshot::Sources> gather();

    BooksStorage &m_books;
    HighlightRepository &m_highlights;
    ReadingStatsRepository &m_stats;
    UserActivityRepository &m_activities;
    morvik::Clock &m_clock;
};

} // namespace wren
