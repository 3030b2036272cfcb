#include "database_rows.h"

namespace wren {

using morvik::OrderedJson;

namespace {

template<typename T>
void put(ColumnValues &columns, const char *name, const Present<T> &value)
{
    if (value) {
        columns.emplace_back(QString::fromLatin1(name), SqlValue(*value));
    }
}

template<typename T>
void put(ColumnValues &columns, const char *name, const PresentNullable<T> &value)
{
    if (value) {
        columns.emplace_back(QString::fromLatin1(name), sqlNullable(*value));
    }
}

OrderedJson jsonOf(const std::optional<QString> &text)
{
    return text ? OrderedJson(morvik::toStd(*text)) : OrderedJson(nullptr);
}

template<typename T>
OrderedJson jsonOf(const std::optional<T> &number)
{
    return number ? OrderedJson(*number) : OrderedJson(nullptr);
}

} // namespace

ReadingSession ReadingSession::map(const SqlRow &row)
{
    return ReadingSession{row.text(QStringLiteral("id")),
                          row.text(QStringLiteral("book_id")),
                          row.text(QStringLiteral("book_title")),
                          row.text(QStringLiteral("date")),
                          row.integer(QStringLiteral("start_ms")),
                          row.integer(QStringLiteral("end_ms")),
                          row.integer(QStringLiteral("duration_seconds")),
                          row.optionalText(QStringLiteral("start_cfi")),
                          row.optionalText(QStringLiteral("end_cfi")),
                          row.optionalReal(QStringLiteral("start_percentage")),
                          row.optionalReal(QStringLiteral("end_percentage")),
                          row.integer(QStringLiteral("pages_turned"))};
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
    json["startCfi"] = jsonOf(startCfi);
    json["endCfi"] = jsonOf(endCfi);
    json["startPercentage"] = jsonOf(startPercentage);
    json["endPercentage"] = jsonOf(endPercentage);
    json["pagesTurned"] = pagesTurned;
    return json;
}

UserActivity UserActivity::map(const SqlRow &row)
{
    return UserActivity{row.text(QStringLiteral("id")),
                        row.text(QStringLiteral("type")),
                        row.optionalText(QStringLiteral("book_id")),
                        row.optionalText(QStringLiteral("book_title")),
                        row.text(QStringLiteral("date")),
                        row.integer(QStringLiteral("timestamp_ms")),
                        row.text(QStringLiteral("summary")),
                        row.optionalText(QStringLiteral("payload_json"))};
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
    json["payloadJson"] = jsonOf(payloadJson);
    return json;
}

HighlightRow HighlightRow::map(const SqlRow &row)
{
    return HighlightRow{row.text(QStringLiteral("chapter_title")),
                        row.real(QStringLiteral("percentage")),
                        row.text(QStringLiteral("type")),
                        row.text(QStringLiteral("color")),
                        row.integer(QStringLiteral("created_at_ms")),
                        row.optionalInteger(QStringLiteral("updated_at_ms")),
                        row.text(QStringLiteral("anchor_status")),
                        row.integer(QStringLiteral("error_count")),
                        row.optionalText(QStringLiteral("prefix")),
                        row.optionalText(QStringLiteral("suffix")),
                        row.text(QStringLiteral("text_payload")),
                        row.text(QStringLiteral("cfi_range")),
                        row.text(QStringLiteral("book_id")),
                        row.text(QStringLiteral("id")),
                        row.text(QStringLiteral("origin"))};
}

HighlightNoteRow HighlightNoteRow::map(const SqlRow &row)
{
    return HighlightNoteRow{row.text(QStringLiteral("content")), row.integer(QStringLiteral("created_at_ms")),
                            row.optionalInteger(QStringLiteral("updated_at_ms")),
                            row.text(QStringLiteral("highlight_id")), row.text(QStringLiteral("id"))};
}

HighlightAiThreadRow HighlightAiThreadRow::map(const SqlRow &row)
{
    return HighlightAiThreadRow{row.text(QStringLiteral("id")),
                                row.text(QStringLiteral("highlight_id")),
                                row.integer(QStringLiteral("created_at_ms")),
                                row.optionalInteger(QStringLiteral("updated_at_ms")),
                                row.optionalText(QStringLiteral("model")),
                                row.text(QStringLiteral("status")),
                                row.text(QStringLiteral("messages_json"))};
}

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
