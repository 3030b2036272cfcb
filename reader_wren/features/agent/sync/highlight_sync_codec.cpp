/*
 * Translates highlights between their in-memory form and the JSON kept on the drive. encode()
 * writes either a full record or a tombstone, depending on the row's removed flag, and decode()
 * reads both through one path, filling in whatever a tombstone or a sparse object leaves out. Sync
 * data such as updatedAt and revision comes from the row, not from the highlight.
 */
#include "highlight_sync_codec.h"

#include "wire_fields.h"

#include "core/json_fields.h"

namespace wren {

using morvik::OrderedJson;
using morvik::toStd;

HighlightSyncCodec::HighlightSyncCodec(morvik::Clock &clock)
    : m_clock(clock)
{
}

OrderedJson HighlightSyncCodec::encode(const HighlightSyncRow &row) const
{
    const Highlight &h = row.record;
    OrderedJson json = OrderedJson::object();
    if (row.removed) {
        json["id"] = toStd(row.id);
        // The book id is kept while the texts are emptied, so a tombstone still tells which book
        // the highlight belonged to.
        json["bookId"] = toStd(h.bookId);
        json["cfiRange"] = "";
        json["text"] = "";
        json["chapterTitle"] = "";
        json["percentage"] = 0.0;
        json["createdAt"] = 0;
        json["updatedAt"] = toStd(row.updatedAt);
        json["revision"] = row.revision;
        json["removed"] = true;
        return json;
    }
    json["id"] = toStd(h.id);
    json["bookId"] = toStd(h.bookId);
    json["cfiRange"] = toStd(h.cfiRange);
    json["text"] = toStd(h.text);
    // Prefix and suffix are left out when unset, so decode() can tell an absent one from an empty
    // text.
    if (h.prefix) {
        json["prefix"] = toStd(*h.prefix);
    }
    if (h.suffix) {
        json["suffix"] = toStd(*h.suffix);
    }
    json["chapterTitle"] = toStd(h.chapterTitle);
    json["percentage"] = h.percentage;
    json["type"] = toStd(highlightTypeName(h.type));
    json["color"] = toStd(highlightColorName(h.color));
    OrderedJson notes = OrderedJson::array();
    for (const HighlightNote &note : h.notes) {
        notes.push_back(note.toJson());
    }
    json["notes"] = std::move(notes);
    json["origin"] = toStd(highlightOriginName(h.origin));
    OrderedJson threads = OrderedJson::array();
    for (const AiThread &thread : h.aiThreads) {
        threads.push_back(thread.toJson());
    }
    json["aiThreads"] = std::move(threads);
    // Creation time travels as a number of milliseconds, unlike updatedAt, which is text.
    json["createdAt"] = h.createdAt.toMSecsSinceEpoch();
    json["updatedAt"] = toStd(row.updatedAt);
    json["revision"] = row.revision;
    json["removed"] = false;
    return json;
}

// Gives the image of a highlight that has no sync row at hand, by wrapping it in one. Only id,
// record and status are set, so updatedAt and revision go out with the row's default values.
OrderedJson HighlightSyncCodec::wireImage(const Highlight &highlight) const
{
    HighlightSyncRow row;
    row.id = highlight.id;
    row.record = highlight;
    row.syncStatus = SyncStateEntry::kSynced;
    return encode(row);
}

std::optional<HighlightSyncRow> HighlightSyncCodec::decode(const OrderedJson &object,
                                                           std::optional<QString> etag) const
{
    const std::optional<QString> id = WireFields::recordId(object);
    // Without a usable id there is nothing to file the record under, so the whole object is
    // refused; the other fields read here have fallbacks.
    if (!id) {
        return std::nullopt;
    }
    // Read once, so that all notes and threads of this highlight are parsed against the same
    // moment.
    const qint64 nowMs = m_clock.nowMs();
    Highlight h;
    h.id = *id;
    h.bookId = JsonFields::optionalText(object, "bookId").value_or(QString());
    h.cfiRange = JsonFields::optionalText(object, "cfiRange").value_or(QString());
    h.text = JsonFields::optionalText(object, "text").value_or(QString());
    h.prefix = JsonFields::optionalText(object, "prefix");
    h.suffix = JsonFields::optionalText(object, "suffix");
    h.chapterTitle = JsonFields::optionalText(object, "chapterTitle").value_or(QString());
    h.percentage = JsonFields::optionalNumber(object, "percentage").value_or(0.0);
    // A tombstone has no type, color or origin; these conversions take an optional text and so
    // also cover a missing name.
    h.type = highlightTypeFromString(JsonFields::optionalText(object, "type"));
    h.color = highlightColorFromString(JsonFields::optionalText(object, "color"));
    h.origin = highlightOriginFromString(JsonFields::optionalText(object, "origin"));
    if (const OrderedJson *notes = JsonFields::optionalArray(object, "notes")) {
        for (const OrderedJson &element : *notes) {
            // Elements that are not objects are dropped one by one: an array of a note, the number
            // 7 and another note gives two notes, in their old order.
            if (element.is_object()) {
                h.notes.append(HighlightNote::fromJson(element, nowMs));
            }
        }
    }
    if (const OrderedJson *threads = JsonFields::optionalArray(object, "aiThreads")) {
        for (const OrderedJson &element : *threads) {
            if (element.is_object()) {
                h.aiThreads.append(AiThread::fromJson(element, nowMs));
            }
        }
    }
    h.createdAt = WireFields::time(object, "createdAt", 0);
    // The whole object goes along with the etag, since the row needs sync fields that the
    // highlight does not hold.
    return WireFields::row(*id, std::move(h), object, std::move(etag));
}

} // namespace wren
