/*
 * Translates a reading session between its sync row and the JSON object kept on the drive.
 * Encoding writes the full set of members, while decoding insists only on a usable id and fills in
 * what else is absent.
 */
#include "reading_session_sync_codec.h"

#include "sync_time.h"
#include "wire_fields.h"

#include "core/json_fields.h"

namespace wren {

using morvik::OrderedJson;
using morvik::toStd;

OrderedJson ReadingSessionSyncCodec::encode(const SessionSyncRow &row) const
{
    const ReadingSession &s = row.record;
    OrderedJson json = OrderedJson::object();
    json["v"] = 1;
    json["id"] = toStd(s.id);
    json["bookId"] = toStd(s.bookId);
    json["bookTitle"] = toStd(s.bookTitle);
    json["date"] = toStd(s.date);
    json["startMs"] = s.startMs;
    json["endMs"] = s.endMs;
    json["durationSeconds"] = s.durationSeconds;
    json["pagesTurned"] = s.pagesTurned;
    json["updatedAt"] = toStd(row.updatedAt);
    json["revision"] = row.revision;
    // Constant whatever the row says, as sessions have no deleted form on the drive.
    json["removed"] = false;
    return json;
}

std::optional<SessionSyncRow> ReadingSessionSyncCodec::decode(const OrderedJson &object,
                                                              std::optional<QString> etag) const
{
    const std::optional<QString> id = WireFields::recordId(object);
    if (!id) {
        return std::nullopt;
    }
    ReadingSession s;
    s.id = *id;
    s.bookId = JsonFields::optionalText(object, "bookId").value_or(QString());
    s.bookTitle = JsonFields::optionalText(object, "bookTitle").value_or(QString());
    s.date = JsonFields::optionalText(object, "date").value_or(QString());
    s.startMs = JsonFields::optionalInt(object, "startMs").value_or(0);
    // Without an end the session ends where it starts: a startMs of 5000 alone gives an endMs of
    // 5000.
    s.endMs = JsonFields::optionalInt(object, "endMs").value_or(s.startMs);
    // Both are times, and the end time may become the update time: a record
    // with either beyond the range of dates is refused like any other bad member.
    JsonFields::timeFromMs(s.startMs, "startMs");
    JsonFields::timeFromMs(s.endMs, "endMs");
    // A missing duration becomes 0, and the sessions store adds no table row for a pulled session
    // of 0 seconds.
    s.durationSeconds = JsonFields::optionalInt(object, "durationSeconds").value_or(0);
    s.pagesTurned = JsonFields::optionalInt(object, "pagesTurned").value_or(0);
    SessionSyncRow row = WireFields::row(*id, std::move(s), object, std::move(etag));
    // A record without an update time counts as changed when the session ended, so an endMs of
    // 60000 yields the text for one minute past the epoch. The end is read from the row because
    // the session was moved into it.
    if (!WireFields::updatedAt(object)) {
        row.updatedAt = syncTimeTextFromMs(row.record.endMs);
    }
    return row;
}

} // namespace wren
