/*
 * Turns books and bookmarks into JSON and back, and makes edited copies of a book. Book::toJson
 * nests the JSON of its bookmarks and highlights, and Book::fromJson reads the same member names,
 * so a renamed member must change on both sides. Required members throw when they are missing,
 * while optional ones fall back to a default. The time passed to Book::fromJson goes only to the
 * highlights, which use it where a time of their own is absent.
 */
#include "book.h"

#include "core/json_fields.h"

namespace wren {

using morvik::OrderedJson;
using morvik::toStd;

QString bookFormatName(BookFormat format)
{
    return format == BookFormat::pdf ? QStringLiteral("pdf") : QStringLiteral("epub");
}

BookFormat bookFormatFromString(const std::optional<QString> &text)
{
    // The presence test comes first, so an absent text is never dereferenced.
    return text && text->toLower() == QStringLiteral("pdf") ? BookFormat::pdf : BookFormat::epub;
}

BookFormat bookFormatFromPath(const QString &path)
{
    // Only the end of the path counts: "a.PDF" gives pdf, but "a.pdf.epub" gives epub.
    return path.toLower().endsWith(QStringLiteral(".pdf")) ? BookFormat::pdf : BookFormat::epub;
}

OrderedJson Bookmark::toJson() const
{
    OrderedJson json = OrderedJson::object();
    json["id"] = toStd(id);
    json["cfi"] = toStd(cfi);
    json["chapterTitle"] = toStd(chapterTitle);
    json["percentage"] = percentage;
    json["createdAt"] = createdAt.toMSecsSinceEpoch();
    return json;
}

Bookmark Bookmark::fromJson(const OrderedJson &json)
{
    Bookmark bookmark;
    bookmark.id = JsonFields::requireText(json, "id");
    bookmark.cfi = JsonFields::requireText(json, "cfi");
    bookmark.chapterTitle = JsonFields::optionalText(json, "chapterTitle").value_or(QString());
    bookmark.percentage = JsonFields::optionalNumber(json, "percentage").value_or(0.0);
    bookmark.createdAt = JsonFields::timeFromMs(JsonFields::requireInt(json, "createdAt"), "createdAt");
    return bookmark;
}

Book Book::copyWith(const Changes &changes) const
{
    Book copy = *this;
    if (changes.title) {
        copy.title = *changes.title;
    }
    if (changes.author) {
        copy.author = *changes.author;
    }
    // Here the optional itself is assigned, since the target is optional too; the test around it
    // keeps an absent change from wiping the stored path.
    if (changes.coverPath) {
        copy.coverPath = changes.coverPath;
    }
    if (changes.lastCfi) {
        copy.lastCfi = changes.lastCfi;
    }
    if (changes.lastPercentage) {
        copy.lastPercentage = *changes.lastPercentage;
    }
    if (changes.lastReadAt) {
        copy.lastReadAt = changes.lastReadAt;
    }
    if (changes.bookmarks) {
        copy.bookmarks = *changes.bookmarks;
    }
    if (changes.highlights) {
        copy.highlights = *changes.highlights;
    }
    return copy;
}

OrderedJson Book::toJson() const
{
    // Both branches build an OrderedJson so that the conditional has one type. An absent text is
    // written as null, not left out.
    const auto textOrNull = [](const std::optional<QString> &text) {
        return text ? OrderedJson(toStd(*text)) : OrderedJson(nullptr);
    };
    OrderedJson json = OrderedJson::object();
    json["id"] = toStd(id);
    json["title"] = toStd(title);
    json["author"] = toStd(author);
    json["filePath"] = toStd(filePath);
    json["format"] = toStd(bookFormatName(format));
    json["addedAt"] = addedAt.toMSecsSinceEpoch();
    json["coverPath"] = textOrNull(coverPath);
    json["lastCfi"] = textOrNull(lastCfi);
    json["lastPercentage"] = lastPercentage;
    json["lastReadAt"] = msOrNull(lastReadAt);
    OrderedJson marks = OrderedJson::array();
    for (const Bookmark &bookmark : bookmarks) {
        marks.push_back(bookmark.toJson());
    }
    json["bookmarks"] = std::move(marks);
    OrderedJson list = OrderedJson::array();
    for (const Highlight &highlight : highlights) {
        list.push_back(highlight.toJson());
    }
    json["highlights"] = std::move(list);
    return json;
}

Book Book::fromJson(const OrderedJson &json, qint64 nowMs)
{
    if (!json.is_object()) {
        throw FormatError("a book must be a JSON object");
    }
    Book book;
    if (const OrderedJson *marks = JsonFields::optionalArray(json, "bookmarks")) {
        for (const OrderedJson &element : *marks) {
            // Elements that are not objects are skipped, but an object without a required member
            // throws and the whole book fails to load.
            if (element.is_object()) {
                book.bookmarks.append(Bookmark::fromJson(element));
            }
        }
    }
    if (const OrderedJson *list = JsonFields::optionalArray(json, "highlights")) {
        for (const OrderedJson &element : *list) {
            if (element.is_object()) {
                book.highlights.append(Highlight::fromJson(element, nowMs));
            }
        }
    }
    book.filePath = JsonFields::requireText(json, "filePath");
    const std::optional<QString> format = JsonFields::optionalText(json, "format");
    // Needs filePath, so that is read first. Without a format, "7.PDF" gives pdf by its ending; a
    // stored but unknown format such as "mobi" gives epub, whatever the path says.
    book.format = format ? bookFormatFromString(format) : bookFormatFromPath(book.filePath);
    book.id = JsonFields::requireText(json, "id");
    book.title = JsonFields::requireText(json, "title");
    book.author = JsonFields::optionalText(json, "author").value_or(QString());
    book.addedAt = JsonFields::timeFromMs(JsonFields::requireInt(json, "addedAt"), "addedAt");
    book.coverPath = JsonFields::optionalText(json, "coverPath");
    book.lastCfi = JsonFields::optionalText(json, "lastCfi");
    book.lastPercentage = JsonFields::optionalNumber(json, "lastPercentage").value_or(0.0);
    // This tests for presence, not for a non-zero value: a stored 0 becomes the epoch, and only an
    // absent time leaves lastReadAt empty.
    if (const std::optional<qint64> ms = JsonFields::optionalInt(json, "lastReadAt")) {
        book.lastReadAt = JsonFields::timeFromMs(*ms, "lastReadAt");
    }
    return book;
}

} // namespace wren
