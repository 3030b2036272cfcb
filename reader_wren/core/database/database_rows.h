/*
 * Carries the rows of the five tables in two shapes: records for reading and companions for
 * writing. On the way in, a query over a table's columnList() yields a SqlRow, which map() turns
 * into a typed record. On the way out, a companion's toColumns() gives the ColumnValues that
 * insertRow and updateRows take, next to the TableSpec from the companion's own table(). The field
 * order here, the column order in the schema and the positions read by map() depend on each other,
 * so they must change together.
 */
#pragma once

#include "schema.h"
#include "sql_value.h"
#include "utils/ordered_json.h"

#include <QString>

#include <optional>

namespace wren {

// One record per table, one field per column in column order. `map` reads a
// result row by column position: the query selects the table's columnList().
// A NULL in a NOT NULL column fails the read.

struct ReadingSession
{
    QString id;
    QString bookId;
    QString bookTitle;
    QString date;
    qint64 startMs = 0;
    qint64 endMs = 0;
    qint64 durationSeconds = 0;
    std::optional<QString> startCfi;
    std::optional<QString> endCfi;
    std::optional<double> startPercentage;
    std::optional<double> endPercentage;
    qint64 pagesTurned = 0;

    static ReadingSession map(const SqlRow &row);
    morvik::OrderedJson toJson() const;
    // Compares field by field: an absent optional equals only another absent one, and a row
    // holding a NaN percentage is not equal to itself.
    bool operator==(const ReadingSession &) const = default;
};

struct UserActivity
{
    QString id;
    QString type;
    std::optional<QString> bookId;
    std::optional<QString> bookTitle;
    QString date;
    qint64 timestampMs = 0;
    QString summary;
    std::optional<QString> payloadJson;

    static UserActivity map(const SqlRow &row);
    morvik::OrderedJson toJson() const;
    bool operator==(const UserActivity &) const = default;
};

struct HighlightRow
{
    // This order is the schema's, with chapter_title first and id near the end. Moving a column in
    // Schema::highlights() shifts the positions that map() reads.
    QString chapterTitle;
    double percentage = 0;
    QString type;
    QString color;
    qint64 createdAtMs = 0;
    std::optional<qint64> updatedAtMs;
    QString anchorStatus;
    qint64 errorCount = 0;
    std::optional<QString> prefix;
    std::optional<QString> suffix;
    QString textPayload;
    QString cfiRange;
    QString bookId;
    QString id;
    QString origin;

    static HighlightRow map(const SqlRow &row);
    bool operator==(const HighlightRow &) const = default;
};

struct HighlightNoteRow
{
    QString content;
    qint64 createdAtMs = 0;
    std::optional<qint64> updatedAtMs;
    // References highlights (id) with ON DELETE CASCADE, so deleting a highlight removes its notes
    // too while foreign keys are enforced.
    QString highlightId;
    QString id;

    static HighlightNoteRow map(const SqlRow &row);
    bool operator==(const HighlightNoteRow &) const = default;
};

struct HighlightAiThreadRow
{
    QString id;
    QString highlightId;
    qint64 createdAtMs = 0;
    std::optional<qint64> updatedAtMs;
    std::optional<QString> model;
    QString status;
    QString messagesJson;

    static HighlightAiThreadRow map(const SqlRow &row);
    bool operator==(const HighlightAiThreadRow &) const = default;
};

// Value sets: one optional value per column. An absent value is not written
// (an insert stores the column's default or NULL); for a nullable column a
// present value may itself be null.
template<typename T>
using Present = std::optional<T>;
// Two layers give three states. For updatedAtMs, an empty outer value leaves the column out, an
// outer value holding an empty inner one writes NULL, and 5 writes 5. Assigning std::nullopt
// empties the outer layer, so writing NULL takes an assigned std::optional<T>().
template<typename T>
using PresentNullable = std::optional<std::optional<T>>;

struct ReadingSessionsCompanion
{
    Present<QString> id;
    Present<QString> bookId;
    Present<QString> bookTitle;
    Present<QString> date;
    Present<qint64> startMs;
    Present<qint64> endMs;
    Present<qint64> durationSeconds;
    PresentNullable<QString> startCfi;
    PresentNullable<QString> endCfi;
    PresentNullable<double> startPercentage;
    PresentNullable<double> endPercentage;
    // May stay absent in an insert, because the column has the default 0; the other Present fields
    // of this companion are required there.
    Present<qint64> pagesTurned;

    static const TableSpec &table() { return Schema::readingSessions(); }
    ColumnValues toColumns() const;
};

struct UserActivitiesCompanion
{
    Present<QString> id;
    Present<QString> type;
    PresentNullable<QString> bookId;
    PresentNullable<QString> bookTitle;
    Present<QString> date;
    Present<qint64> timestampMs;
    Present<QString> summary;
    PresentNullable<QString> payloadJson;

    static const TableSpec &table() { return Schema::userActivities(); }
    ColumnValues toColumns() const;
};

struct HighlightsCompanion
{
    Present<QString> chapterTitle;
    Present<double> percentage;
    // An absent type is stored as 'wavy', the schema's default, whereas a default-constructed
    // HighlightRow has an empty type.
    Present<QString> type;
    Present<QString> color;
    Present<qint64> createdAtMs;
    PresentNullable<qint64> updatedAtMs;
    Present<QString> anchorStatus;
    Present<qint64> errorCount;
    PresentNullable<QString> prefix;
    PresentNullable<QString> suffix;
    Present<QString> textPayload;
    Present<QString> cfiRange;
    Present<QString> bookId;
    Present<QString> id;
    Present<QString> origin;

    static const TableSpec &table() { return Schema::highlights(); }
    ColumnValues toColumns() const;
};

struct HighlightNotesCompanion
{
    Present<QString> content;
    Present<qint64> createdAtMs;
    PresentNullable<qint64> updatedAtMs;
    Present<QString> highlightId;
    Present<QString> id;

    static const TableSpec &table() { return Schema::highlightNotes(); }
    ColumnValues toColumns() const;
};

struct HighlightAiThreadsCompanion
{
    Present<QString> id;
    Present<QString> highlightId;
    Present<qint64> createdAtMs;
    PresentNullable<qint64> updatedAtMs;
    PresentNullable<QString> model;
    // Absent on insert, this is stored as 'complete'.
    Present<QString> status;
    Present<QString> messagesJson;

    static const TableSpec &table() { return Schema::highlightAiThreads(); }
    ColumnValues toColumns() const;
};

} // namespace wren
