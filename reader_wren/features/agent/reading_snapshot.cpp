/*
 * Turns books, highlights, reading sessions and activities into one JSON document for export.
 * ReadingSnapshotBuilder gathers the data piece by piece from its storage objects into Sources,
 * then hands a copy to a thread pool job. That job runs assemble, which works on the copy alone
 * and calls no repository. build returns the document, while buildEncoded also produces the bytes
 * within the same job.
 */
#include "reading_snapshot.h"

#include "core/json_fields.h"
#include "features/activities/user_activity_repository.h"
#include "features/stats/reading_stats_repository.h"

#include <QCoroFuture>
#include <QHash>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace wren {

using morvik::OrderedJson;
using morvik::toStd;

namespace {

// Keeps the key in the document with null, so a reader of the snapshot can tell a missing text
// from an empty one.
OrderedJson textOrNull(const std::optional<QString> &text)
{
    return text ? OrderedJson(toStd(*text)) : OrderedJson(nullptr);
}

OrderedJson noteJson(const HighlightNote &note)
{
    // Times go out as milliseconds since the epoch, so they do not depend on a time zone.
    return OrderedJson{{"id", toStd(note.id)},
                       {"content", toStd(note.content)},
                       {"createdAt", note.createdAt.toMSecsSinceEpoch()},
                       {"updatedAt", msOrNull(note.updatedAt)}};
}

OrderedJson highlightJson(const Highlight &h)
{
    OrderedJson notes = OrderedJson::array();
    for (const HighlightNote &note : h.notes) {
        notes.push_back(noteJson(note));
    }
    return OrderedJson{{"id", toStd(h.id)},
                       {"text", toStd(h.text)},
                       {"chapter", toStd(h.chapterTitle)},
                       {"percentage", h.percentage},
                       {"type", toStd(highlightTypeName(h.type))},
                       {"color", toStd(highlightColorName(h.color))},
                       {"createdAt", h.createdAt.toMSecsSinceEpoch()},
                       {"updatedAt", msOrNull(h.updatedAt)},
                       {"notes", std::move(notes)}};
}

// The stored payload when it is a JSON object, else null.
OrderedJson payloadOf(const std::optional<QString> &payload)
{
    if (!payload || payload->isEmpty()) {
        return nullptr;
    }
    // A payload that does not parse, or is valid JSON but no object, such as "[1]", becomes null,
    // so one bad row does not cost the whole snapshot.
    std::optional<OrderedJson> parsed = morvik::parseJson(payload->toUtf8());
    return parsed && parsed->is_object() ? std::move(*parsed) : OrderedJson(nullptr);
}

qint64 readingOrder(const Book &book)
{
    // A book never opened is placed by the day it was added: one added yesterday comes before one
    // last read a week ago.
    return book.lastReadAt.value_or(book.addedAt).toMSecsSinceEpoch();
}

} // namespace

QByteArray ReadingSnapshot::encode() const
{
    // The line break ends the last line of the uploaded file.
    return morvik::dumpJson(document) + '\n';
}

ReadingSnapshot ReadingSnapshot::assemble(const Sources &sources)
{
    // Holds pointers into sources, which outlives this map, and so saves copying the lists. The
    // loop must bind by reference, since a pointer to a loop copy would dangle.
    QHash<QString, const QList<Highlight> *> highlightsOf;
    for (const auto &[bookId, list] : sources.highlights) {
        highlightsOf.insert(bookId, &list);
    }
    // sources is const, so a copy is sorted, latest first. The stable sort keeps books with equal
    // times in their stored order.
    QList<Book> books = sources.books;
    std::stable_sort(books.begin(), books.end(),
                     [](const Book &a, const Book &b) { return readingOrder(a) > readingOrder(b); });

    OrderedJson bookList = OrderedJson::array();
    for (const Book &book : books) {
        OrderedJson marks = OrderedJson::array();
        // value() gives a null pointer for a book without highlights, which then gets an empty
        // array. Highlights whose book is not in the list do not appear in the document.
        if (const QList<Highlight> *list = highlightsOf.value(book.id)) {
            for (const Highlight &h : *list) {
                marks.push_back(highlightJson(h));
            }
        }
        bookList.push_back(OrderedJson{{"id", toStd(book.id)},
                                       {"title", toStd(book.title)},
                                       {"author", toStd(book.author)},
                                       {"addedAt", book.addedAt.toMSecsSinceEpoch()},
                                       {"lastReadAt", msOrNull(book.lastReadAt)},
                                       {"progress", book.lastPercentage},
                                       {"highlights", std::move(marks)}});
    }
    OrderedJson sessions = OrderedJson::array();
    // Sessions keep the order in which they were gathered; only the books are sorted here.
    for (const ReadingSession &s : sources.sessions) {
        sessions.push_back(OrderedJson{{"id", toStd(s.id)},
                                       {"bookId", toStd(s.bookId)},
                                       {"bookTitle", toStd(s.bookTitle)},
                                       {"date", toStd(s.date)},
                                       {"startMs", s.startMs},
                                       {"endMs", s.endMs},
                                       {"seconds", s.durationSeconds},
                                       {"pages", s.pagesTurned}});
    }
    OrderedJson days = OrderedJson::array();
    for (const SessionDayRollup &day : sources.days) {
        days.push_back(day.toJson());
    }
    OrderedJson activities = OrderedJson::array();
    for (const UserActivity &a : sources.activities) {
        // The payload goes in as nested JSON, not as quoted text. bookId is null for activities
        // without one, such as shared quotes.
        activities.push_back(OrderedJson{{"id", toStd(a.id)},
                                         {"type", toStd(a.type)},
                                         {"bookId", textOrNull(a.bookId)},
                                         {"bookTitle", textOrNull(a.bookTitle)},
                                         {"date", toStd(a.date)},
                                         {"timestamp", a.timestampMs},
                                         {"summary", toStd(a.summary)},
                                         {"payload", payloadOf(a.payloadJson)}});
    }
    ReadingSnapshot snapshot;
    snapshot.document = OrderedJson{{"kind", "reader-snapshot"},
                                    {"schemaVersion", 1},
                                    {"exportedAt", sources.exportedAtMs},
                                    {"books", std::move(bookList)},
                                    {"sessions", std::move(sessions)},
                                    {"sessionsDaily", std::move(days)},
                                    {"activities", std::move(activities)}};
    return snapshot;
}

ReadingSnapshotBuilder::ReadingSnapshotBuilder(BooksStorage &books, HighlightRepository &highlights,
                                               ReadingStatsRepository &stats, UserActivityRepository &activities,
                                               morvik::Clock &clock)
    : m_books(books)
    , m_highlights(highlights)
    , m_stats(stats)
    , m_activities(activities)
    , m_clock(clock)
{
}

QCoro::Task<ReadingSnapshot::Sources> ReadingSnapshotBuilder::gather()
{
    ReadingSnapshot::Sources sources;
    const qint64 nowMs = m_clock.nowMs();
    for (const OrderedJson &entry : m_books.readRaw()) {
        // An entry that cannot be read as a book is left out and the others are kept; its
        // highlights then drop out in assemble as well.
        try {
            sources.books.append(Book::fromJson(entry, nowMs));
        } catch (const std::exception &) {
        }
    }
    // Each read finishes before the next begins, so something recorded in between can show up in a
    // later list and be absent from an earlier one.
    sources.highlights = co_await m_highlights.loadAllGroupedByBook();
    sources.days = co_await m_stats.dailyRollups();
    sources.sessions = co_await m_stats.allSessions();
    sources.activities = co_await m_activities.getAllActivities();
    // Read again after the queries, so the export time marks when the data was complete, not when
    // gathering began.
    sources.exportedAtMs = m_clock.nowMs();
    co_return sources;
}

QCoro::Task<ReadingSnapshot> ReadingSnapshotBuilder::build()
{
    const ReadingSnapshot::Sources sources = co_await gather();
    // QtConcurrent::run copies sources into the job, so the job does not refer to this coroutine's
    // variables. Awaiting the future leaves the calling thread free.
    QFuture<ReadingSnapshot> assembly = QtConcurrent::run(&ReadingSnapshot::assemble, sources);
    co_return co_await assembly;
}

QCoro::Task<QByteArray> ReadingSnapshotBuilder::buildEncoded()
{
    const ReadingSnapshot::Sources sources = co_await gather();
    // Encoding happens in the same job, so turning a large library into text does not hold up the
    // calling thread either.
    QFuture<QByteArray> assembly =
        QtConcurrent::run([sources] { return ReadingSnapshot::assemble(sources).encode(); });
    co_return co_await assembly;
}

} // namespace wren
