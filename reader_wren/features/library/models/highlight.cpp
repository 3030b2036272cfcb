/*
 * Maps highlights and their notes to JSON and back, including older stored forms, and gives the
 * names and colours their enums stand for. Highlight::fromJson first settles style and notes,
 * where the older forms differ, then reads the plain members; Highlight::toJson writes the current
 * form only, so an old entry is converted once it is loaded and saved. Values built here are
 * independent copies. The one piece of shared state is the counter behind HighlightNote::newId.
 */
#include "highlight.h"

#include "core/json_fields.h"
#include "utils/text_cut.h"

#include <algorithm>
#include <atomic>

namespace wren {

using morvik::OrderedJson;
using morvik::toStd;

QString highlightTypeName(HighlightType type)
{
    // Each switch here lists its enumerators without a default. The fallback one breaks out to the
    // final return, which also serves a value outside the enum and matches what parsing falls back
    // to.
    switch (type) {
    case HighlightType::straight:
        return QStringLiteral("straight");
    case HighlightType::wavy:
        return QStringLiteral("wavy");
    case HighlightType::marker:
        break;
    }
    return QStringLiteral("marker");
}

QString highlightColorName(HighlightColor color)
{
    switch (color) {
    case HighlightColor::red:
        return QStringLiteral("red");
    case HighlightColor::purple:
        return QStringLiteral("purple");
    case HighlightColor::blue:
        return QStringLiteral("blue");
    case HighlightColor::green:
        return QStringLiteral("green");
    case HighlightColor::yellow:
        break;
    }
    return QStringLiteral("yellow");
}

QString highlightOriginName(HighlightOrigin origin)
{
    switch (origin) {
    case HighlightOrigin::query:
        return QStringLiteral("query");
    case HighlightOrigin::chapter:
        return QStringLiteral("chapter");
    case HighlightOrigin::manual:
        break;
    }
    return QStringLiteral("manual");
}

HighlightType highlightTypeFromString(const std::optional<QString> &name)
{
    // An empty optional equals no string, so an absent name falls through to marker. The
    // comparison is case-sensitive: "Wavy" is a marker too.
    if (name == QStringLiteral("straight")) {
        return HighlightType::straight;
    }
    if (name == QStringLiteral("wavy")) {
        return HighlightType::wavy;
    }
    return HighlightType::marker;
}

HighlightColor highlightColorFromString(const std::optional<QString> &name)
{
    // Comparing with highlightColorName keeps writing and reading in step. Yellow is left out
    // because it is the fallback; a new colour must be added to this list, or it would be stored
    // by name and read back as yellow.
    for (HighlightColor color : {HighlightColor::red, HighlightColor::purple, HighlightColor::blue, HighlightColor::green}) {
        if (name == highlightColorName(color)) {
            return color;
        }
    }
    return HighlightColor::yellow;
}

HighlightOrigin highlightOriginFromString(const std::optional<QString> &name)
{
    if (name == QStringLiteral("query")) {
        return HighlightOrigin::query;
    }
    if (name == QStringLiteral("chapter")) {
        return HighlightOrigin::chapter;
    }
    return HighlightOrigin::manual;
}

QColor highlightDisplayColor(HighlightColor color)
{
    // Only the colour's name is stored, so changing a value here repaints existing highlights as
    // well.
    switch (color) {
    case HighlightColor::red:
        return QColor(0xE0, 0x53, 0x44);
    case HighlightColor::purple:
        return QColor(0x9C, 0x77, 0xDC);
    case HighlightColor::blue:
        return QColor(0x4A, 0x90, 0xE2);
    case HighlightColor::green:
        return QColor(0x4E, 0xBA, 0x75);
    case HighlightColor::yellow:
        break;
    }
    return QColor(0xEC, 0xA5, 0x42);
}

HighlightNote HighlightNote::copyWith(QString newContent, std::optional<QDateTime> newUpdatedAt) const
{
    // The id and creation time stay. The update time is replaced even by nullopt, so unlike
    // Highlight::copyWith this can clear it.
    return HighlightNote{id, std::move(newContent), createdAt, std::move(newUpdatedAt)};
}

OrderedJson HighlightNote::toJson() const
{
    OrderedJson json = OrderedJson::object();
    json["id"] = toStd(id);
    json["content"] = toStd(content);
    json["createdAt"] = createdAt.toMSecsSinceEpoch();
    json["updatedAt"] = msOrNull(updatedAt);
    return json;
}

namespace {

// The "createdAt" member as the text that a default id is built from.
QString createdAtText(const OrderedJson &json, qint64 nowMs)
{
    const auto it = json.find("createdAt");
    if (it == json.end() || it->is_null()) {
        return QString::number(nowMs);
    }
    // A string is taken as it is, because dump would put quotes around it. A number is dumped:
    // 1500 gives "1500", and so the id "note-1500", which stays the same on each load as long as
    // createdAt is stored.
    return it->is_string() ? morvik::toQString(it->get<std::string>()) : morvik::toQString(it->dump());
}

std::optional<QDateTime> optionalTime(const OrderedJson &json, const char *key)
{
    if (const std::optional<qint64> ms = JsonFields::optionalInt(json, key)) {
        return JsonFields::timeFromMs(*ms, key);
    }
    return std::nullopt;
}

} // namespace

QString HighlightNote::newId(qint64 nowMs)
{
    // Shared by all threads of the process, hence atomic. It starts at 0, so the first id is
    // simply nowMs for a positive clock value.
    static std::atomic<qint64> lastHandedOut{0};
    qint64 last = lastHandedOut.load();
    qint64 next = 0;
    // When another thread gets in first, the exchange fails and loads its value into last, so next
    // has to be worked out again. With last at 1000, a nowMs of 1000 or 900 gives 1001, and 5000
    // gives 5000; ids keep rising even if the clock is set back.
    do {
        next = std::max(nowMs, last + 1);
    } while (!lastHandedOut.compare_exchange_weak(last, next));
    return QStringLiteral("note-") + QString::number(next);
}

HighlightNote HighlightNote::fromJson(const OrderedJson &json, qint64 nowMs)
{
    HighlightNote note;
    note.id = JsonFields::optionalText(json, "id").value_or(QStringLiteral("note-") + createdAtText(json, nowMs));
    note.content = JsonFields::optionalText(json, "content").value_or(QString());
    note.createdAt = JsonFields::timeFromMs(JsonFields::optionalInt(json, "createdAt").value_or(nowMs), "createdAt");
    note.updatedAt = optionalTime(json, "updatedAt");
    return note;
}

Highlight Highlight::copyWith(const Changes &changes) const
{
    // Fields that Changes does not list, such as cfiRange, text and anchorStatus, are only carried
    // over.
    Highlight copy = *this;
    if (changes.aiThreads) {
        copy.aiThreads = *changes.aiThreads;
    }
    if (changes.color) {
        copy.color = *changes.color;
    }
    if (changes.notes) {
        copy.notes = *changes.notes;
    }
    if (changes.origin) {
        copy.origin = *changes.origin;
    }
    if (changes.type) {
        copy.type = *changes.type;
    }
    if (changes.updatedAt) {
        copy.updatedAt = changes.updatedAt;
    }
    return copy;
}

QStringList Highlight::noteContents() const
{
    QStringList contents;
    for (const HighlightNote &n : notes) {
        // Trimming serves the test alone; the text is returned with its spaces.
        if (!morvik::trimUnicode(n.content).isEmpty()) {
            contents.append(n.content);
        }
    }
    return contents;
}

std::optional<QString> Highlight::note() const
{
    if (notes.isEmpty()) {
        return std::nullopt;
    }
    // The last note in list order, blank or not. For the notes "a" and "  " this gives "  ", while
    // noteContents gives just "a" and hasNote is true.
    return notes.last().content;
}

std::optional<AiThread> Highlight::latestThread() const
{
    if (aiThreads.isEmpty()) {
        return std::nullopt;
    }
    return aiThreads.last();
}

bool Highlight::hasNote() const
{
    return !noteContents().isEmpty();
}

OrderedJson Highlight::toJson() const
{
    OrderedJson json = OrderedJson::object();
    json["id"] = toStd(id);
    json["bookId"] = toStd(bookId);
    json["cfiRange"] = toStd(cfiRange);
    json["text"] = toStd(text);
    // An absent prefix or suffix is left out altogether, whereas an absent updatedAt is written as
    // null.
    if (prefix) {
        json["prefix"] = toStd(*prefix);
    }
    if (suffix) {
        json["suffix"] = toStd(*suffix);
    }
    json["chapterTitle"] = toStd(chapterTitle);
    json["percentage"] = percentage;
    json["type"] = toStd(highlightTypeName(type));
    json["color"] = toStd(highlightColorName(color));
    OrderedJson noteList = OrderedJson::array();
    for (const HighlightNote &n : notes) {
        noteList.push_back(n.toJson());
    }
    json["notes"] = std::move(noteList);
    json["origin"] = toStd(highlightOriginName(origin));
    OrderedJson threadList = OrderedJson::array();
    for (const AiThread &thread : aiThreads) {
        threadList.push_back(thread.toJson());
    }
    json["aiThreads"] = std::move(threadList);
    json["anchorStatus"] = toStd(anchorStatus);
    json["errorCount"] = errorCount;
    json["createdAt"] = createdAt.toMSecsSinceEpoch();
    json["updatedAt"] = msOrNull(updatedAt);
    return json;
}

Highlight Highlight::fromJson(const OrderedJson &json, qint64 nowMs)
{
    if (!json.is_object()) {
        throw FormatError("a highlight must be a JSON object");
    }
    Highlight h;
    // Both members must be there. With only one of them, that one is ignored and the older "style"
    // decides.
    if (json.contains("type") && json.contains("color")) {
        h.type = highlightTypeFromString(JsonFields::optionalText(json, "type"));
        h.color = highlightColorFromString(JsonFields::optionalText(json, "color"));
    } else {
        const auto style = json.find("style");
        const QString name = style != json.end() && style->is_string() ? morvik::toQString(style->get<std::string>()) : QString();
        // "underline" becomes a straight red line; "green" and "blue" set the colour and keep the
        // default marker type. Any other or missing style stays a yellow marker.
        if (name == QStringLiteral("underline")) {
            h.type = HighlightType::straight;
            h.color = HighlightColor::red;
        } else if (name == QStringLiteral("green")) {
            h.color = HighlightColor::green;
        } else if (name == QStringLiteral("blue")) {
            h.color = HighlightColor::blue;
        }
    }

    const auto notes = json.find("notes");
    // A "notes" array wins even when it is empty, so a highlight whose notes were all deleted does
    // not get an old "note" back.
    if (notes != json.end() && notes->is_array()) {
        for (const OrderedJson &element : *notes) {
            if (element.is_object()) {
                h.notes.append(HighlightNote::fromJson(element, nowMs));
            }
        }
    } else {
        const auto legacy = json.find("note");
        if (legacy != json.end() && legacy->is_string()) {
            const QString content = morvik::toQString(legacy->get<std::string>());
            if (!morvik::trimUnicode(content).isEmpty()) {
                // The single old note has no id or times of its own, so it takes the highlight's:
                // createdAt 1500 gives the id "note-1500".
                h.notes.append(HighlightNote{
                    QStringLiteral("note-") + createdAtText(json, nowMs), content,
                    JsonFields::timeFromMs(JsonFields::optionalInt(json, "createdAt").value_or(nowMs), "createdAt"),
                    optionalTime(json, "updatedAt")});
            }
        }
    }

    h.id = JsonFields::requireText(json, "id");
    h.bookId = JsonFields::optionalText(json, "bookId").value_or(QString());
    h.cfiRange = JsonFields::requireText(json, "cfiRange");
    h.text = JsonFields::requireText(json, "text");
    h.prefix = JsonFields::optionalText(json, "prefix");
    h.suffix = JsonFields::optionalText(json, "suffix");
    h.chapterTitle = JsonFields::optionalText(json, "chapterTitle").value_or(QString());
    h.percentage = JsonFields::optionalNumber(json, "percentage").value_or(0.0);
    h.origin = highlightOriginFromString(JsonFields::optionalText(json, "origin"));
    if (const OrderedJson *threads = JsonFields::optionalArray(json, "aiThreads")) {
        for (const OrderedJson &element : *threads) {
            if (element.is_object()) {
                h.aiThreads.append(AiThread::fromJson(element, nowMs));
            }
        }
    }
    // Without a stored status the anchor counts as healthy, so needsAnchorRepair is false.
    h.anchorStatus = JsonFields::optionalText(json, "anchorStatus").value_or(QStringLiteral("ok"));
    h.errorCount = JsonFields::optionalInt(json, "errorCount").value_or(0);
    h.createdAt = JsonFields::timeFromMs(JsonFields::requireInt(json, "createdAt"), "createdAt");
    h.updatedAt = optionalTime(json, "updatedAt");
    return h;
}

} // namespace wren
