/*
 * Converts between database rows and the program's own types. On the way in, each map() builds a
 * struct from a row by column position; on the way out, each toColumns() lists the values that
 * were set together with their column names, which AppDatabase::insert() checks and passes on to
 * the insert. Sessions and activities can also be turned into JSON. Positions and names are plain
 * numbers and strings, so a change to a table has to be followed here by hand.
 */
#include "database_rows.h"

namespace wren {

using morvik::OrderedJson;

namespace {

// Leaves the column out altogether when no value was set, so the list tells "not given" apart from
// a given value such as 0 or an empty text.
template<typename T>
void put(ColumnValues &columns, const char *name, const Present<T> &value)
{
    if (value) {
        columns.emplace_back(QString::fromLatin1(name), SqlValue(*value));
    }
}

// Two levels of absence: an unset value leaves the column out, while a set value that is itself
// empty still adds the column and goes through sqlNullable().
template<typename T>
void put(ColumnValues &columns, const char *name, const PresentNullable<T> &value)
{
    if (value) {
        columns.emplace_back(QString::fromLatin1(name), sqlNullable(*value));
    }
}

// Being a plain function, this one is preferred over the template below for optional text, which
// must pass through toStd() first.
OrderedJson jsonOf(const std::optional<QString> &text)
{
    return text ? OrderedJson(morvik::toStd(*text)) : OrderedJson(nullptr);
}

// Tests whether a number is there, not its size: 0.0 stays 0.0, and only a missing number becomes
// null.
template<typename T>
OrderedJson jsonOf(const std::optional<T> &number)
{
    return number ? OrderedJson(*number) : OrderedJson(nullptr);
}

} // namespace

// The query must deliver twelve columns in exactly this order, which is also the order of
// ReadingSessionsCompanion::toColumns(). Swapping two columns of the same type, say 7 and 8, would
// still compile and put the start position into the end position.
ReadingSession ReadingSession::map(const SqlRow &row)
{
    return ReadingSession{row.text(0),
                          row.text(1),
                          row.text(2),
                          row.text(3),
                          row.integer(4),
                          row.integer(5),
                          row.integer(6),
                          row.optionalText(7),
                          row.optionalText(8),
                          row.optionalReal(9),
                          row.optionalReal(10),
                          row.integer(11)};
}

OrderedJson ReadingSession::toJson() const
{
    OrderedJson json = OrderedJson::object();
    json["id"] = morvik::toStd(id);
    json["bookId"] = morvik::toStd(bookId);
    json["bookTitle"] = morvik::toStd(bookTitle);
    json["date"] = morvik::toStd(date);
    json["startMs"] = startMs;
    json["endMs"] = endMs;
    json["durationSeconds"] = durationSeconds;
    // A missing optional keeps its key with the value null, so the set of keys is the same for
    // every session.
    json["startCfi"] = jsonOf(startCfi);
    json["endCfi"] = jsonOf(endCfi);
    json["startPercentage"] = jsonOf(startPercentage);
    json["endPercentage"] = jsonOf(endPercentage);
    json["pagesTurned"] = pagesTurned;
    return json;
}

// Columns 2, 3 and 7 may be null, so an activity can do without a book or a payload; the others
// are read as required values.
UserActivity UserActivity::map(const SqlRow &row)
{
    return UserActivity{row.text(0),
                        row.text(1),
                        row.optionalText(2),
                        row.optionalText(3),
                        row.text(4),
                        row.integer(5),
                        row.text(6),
                        row.optionalText(7)};
}

OrderedJson UserActivity::toJson() const
{
    OrderedJson json = OrderedJson::object();
    json["id"] = morvik::toStd(id);
    json["type"] = morvik::toStd(type);
    json["bookId"] = jsonOf(bookId);
    json["bookTitle"] = jsonOf(bookTitle);
    json["date"] = morvik::toStd(date);
    json["timestampMs"] = timestampMs;
    json["summary"] = morvik::toStd(summary);
    // The payload goes out as a JSON string, not as a nested object: its text is not parsed here,
    // so a reader has to decode it a second time.
    json["payloadJson"] = jsonOf(payloadJson);
    return json;
}

// The id is not the first column here: the types line up one for one with
// HighlightsCompanion::toColumns(), where chapter_title is at 0 and id at 13. A query with the id
// in front would shift the values into the wrong members.
HighlightRow HighlightRow::map(const SqlRow &row)
{
    return HighlightRow{row.text(0),
                        row.real(1),
                        row.text(2),
                        row.text(3),
                        row.integer(4),
                        row.optionalInteger(5),
                        row.text(6),
                        row.integer(7),
                        row.optionalText(8),
                        row.optionalText(9),
                        row.text(10),
                        row.text(11),
                        row.text(12),
                        row.text(13),
                        row.text(14)};
}

// As with highlights, the content comes first and the note's own id last, at 4, right after the id
// of its highlight at 3.
HighlightNoteRow HighlightNoteRow::map(const SqlRow &row)
{
    return HighlightNoteRow{row.text(0), row.integer(1),
                            row.optionalInteger(2),
                            row.text(3), row.text(4)};
}

HighlightAiThreadRow HighlightAiThreadRow::map(const SqlRow &row)
{
    return HighlightAiThreadRow{row.text(0),
                                row.text(1),
                                row.integer(2),
                                row.optionalInteger(3),
                                row.optionalText(4),
                                row.text(5),
                                row.text(6)};
}

// The result holds only what was set: a companion with just id and date gives two entries. Each
// value travels with its column name, which must match the table's spelling.
ColumnValues ReadingSessionsCompanion::toColumns() const
{
    ColumnValues c;
    put(c, "id", id);
    put(c, "book_id", bookId);
    put(c, "book_title", bookTitle);
    put(c, "date", date);
    put(c, "start_ms", startMs);
    put(c, "end_ms", endMs);
    put(c, "duration_seconds", durationSeconds);
    put(c, "start_cfi", startCfi);
    put(c, "end_cfi", endCfi);
    put(c, "start_percentage", startPercentage);
    put(c, "end_percentage", endPercentage);
    put(c, "pages_turned", pagesTurned);
    return c;
}

ColumnValues UserActivitiesCompanion::toColumns() const
{
    ColumnValues c;
    put(c, "id", id);
    put(c, "type", type);
    put(c, "book_id", bookId);
    put(c, "book_title", bookTitle);
    put(c, "date", date);
    put(c, "timestamp_ms", timestampMs);
    put(c, "summary", summary);
    put(c, "payload_json", payloadJson);
    return c;
}

// Keep this order in step with HighlightRow::map(), which reads the same columns by number.
ColumnValues HighlightsCompanion::toColumns() const
{
    ColumnValues c;
    put(c, "chapter_title", chapterTitle);
    put(c, "percentage", percentage);
    put(c, "type", type);
    put(c, "color", color);
    put(c, "created_at_ms", createdAtMs);
    put(c, "updated_at_ms", updatedAtMs);
    put(c, "anchor_status", anchorStatus);
    put(c, "error_count", errorCount);
    put(c, "prefix", prefix);
    put(c, "suffix", suffix);
    put(c, "text_payload", textPayload);
    put(c, "cfi_range", cfiRange);
    put(c, "book_id", bookId);
    put(c, "id", id);
    put(c, "origin", origin);
    return c;
}

ColumnValues HighlightNotesCompanion::toColumns() const
{
    ColumnValues c;
    put(c, "content", content);
    put(c, "created_at_ms", createdAtMs);
    put(c, "updated_at_ms", updatedAtMs);
    put(c, "highlight_id", highlightId);
    put(c, "id", id);
    return c;
}

// Here the id leads, as in HighlightAiThreadRow::map(); of these columns, that method reads
// updated_at_ms and model as optional.
ColumnValues HighlightAiThreadsCompanion::toColumns() const
{
    ColumnValues c;
    put(c, "id", id);
    put(c, "highlight_id", highlightId);
    put(c, "created_at_ms", createdAtMs);
    put(c, "updated_at_ms", updatedAtMs);
    put(c, "model", model);
    put(c, "status", status);
    put(c, "messages_json", messagesJson);
    return c;
}

} // namespace wren
