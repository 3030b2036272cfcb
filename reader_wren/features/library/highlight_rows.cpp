/*
 * Translates highlights, notes and AI threads between their model values and flat table rows. On
 * the way in, times become epoch milliseconds, enumerations become names and a thread's messages
 * become one JSON text; on the way out each of these is turned back. The links to the parent (book
 * id, highlight id) come from the caller when writing. A highlight read back carries no notes or
 * threads, because those sit in rows of their own and are converted separately. The functions keep
 * no state, so they can be called in any order.
 */
#include "highlight_rows.h"

#include "core/json_fields.h"

namespace wren {

using morvik::OrderedJson;

HighlightsCompanion rowOf(const QString &bookId, const Highlight &h)
{
    HighlightsCompanion row;
    row.chapterTitle = h.chapterTitle;
    row.percentage = h.percentage;
    row.type = highlightTypeName(h.type);
    row.color = highlightColorName(h.color);
    row.createdAtMs = h.createdAt.toMSecsSinceEpoch();
    // An absent update time is stored as null rather than 0, so a highlight that was never changed
    // stays distinct from one changed at the epoch.
    row.updatedAtMs = h.updatedAt ? std::optional<qint64>(h.updatedAt->toMSecsSinceEpoch()) : std::nullopt;
    row.anchorStatus = h.anchorStatus;
    row.errorCount = h.errorCount;
    row.prefix = h.prefix;
    row.suffix = h.suffix;
    row.textPayload = h.text;
    row.cfiRange = h.cfiRange;
    row.bookId = bookId;
    row.id = h.id;
    row.origin = highlightOriginName(h.origin);
    return row;
}

HighlightNotesCompanion rowOf(const QString &highlightId, const HighlightNote &note)
{
    // The values are matched to the companion's members by position, so this order must follow its
    // declaration. The highlight id and the note id are both strings, and swapping them would
    // still compile.
    return HighlightNotesCompanion{note.content, note.createdAt.toMSecsSinceEpoch(),
                                   note.updatedAt ? std::optional<qint64>(note.updatedAt->toMSecsSinceEpoch())
                                                  : std::nullopt,
                                   highlightId, note.id};
}

HighlightAiThreadsCompanion rowOf(const QString &highlightId, const AiThread &thread)
{
    HighlightAiThreadsCompanion row;
    row.id = thread.id;
    row.highlightId = highlightId;
    row.createdAtMs = thread.createdAt.toMSecsSinceEpoch();
    row.updatedAtMs = thread.updatedAt ? std::optional<qint64>(thread.updatedAt->toMSecsSinceEpoch()) : std::nullopt;
    row.model = thread.model;
    row.status = aiThreadStatusName(thread.status);
    row.messagesJson = QString::fromUtf8(morvik::dumpJson(thread.messagesToJson()));
    return row;
}

HighlightNote noteOf(const HighlightNoteRow &row)
{
    return HighlightNote{row.id, row.content, storedTime(row.createdAtMs),
                         row.updatedAtMs ? std::optional<QDateTime>(storedTime(*row.updatedAtMs))
                                         : std::nullopt};
}

AiThread threadOf(const HighlightAiThreadRow &row, qint64 nowMs)
{
    AiThread thread;
    thread.id = row.id;
    thread.createdAt = storedTime(row.createdAtMs);
    if (row.updatedAtMs) {
        thread.updatedAt = storedTime(*row.updatedAtMs);
    }
    thread.model = row.model;
    thread.status = aiThreadStatusFromString(row.status);
    // A damaged message list loads as a thread without messages, never as an error.
    const std::optional<OrderedJson> messages = morvik::parseJson(row.messagesJson.toStdString());
    // Elements that are not objects are skipped one by one: a list of object, number, object
    // yields two messages. Text that does not parse, or parses to something other than an array,
    // leaves the thread with none.
    if (messages && messages->is_array()) {
        try {
            for (const OrderedJson &element : *messages) {
                if (element.is_object()) {
                    thread.messages.append(AiMessage::fromJson(element, nowMs));
                }
            }
        } catch (const FormatError &) {
            // The messages read before the bad one are dropped too, so a conversation is never
            // shown cut off in the middle. The thread's id, times, model and status are kept.
            thread.messages.clear();
        }
    }
    return thread;
}

Highlight highlightOf(const HighlightRow &row)
{
    Highlight h;
    h.id = row.id;
    h.bookId = row.bookId;
    h.cfiRange = row.cfiRange;
    h.text = row.textPayload;
    h.prefix = row.prefix;
    h.suffix = row.suffix;
    h.chapterTitle = row.chapterTitle;
    h.percentage = row.percentage;
    h.type = highlightTypeFromString(row.type);
    h.color = highlightColorFromString(row.color);
    h.origin = highlightOriginFromString(row.origin);
    h.anchorStatus = row.anchorStatus;
    h.errorCount = row.errorCount;
    h.createdAt = storedTime(row.createdAtMs);
    if (row.updatedAtMs) {
        h.updatedAt = storedTime(*row.updatedAtMs);
    }
    return h;
}

} // namespace wren
