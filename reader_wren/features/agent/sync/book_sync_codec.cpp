/*
 * Translates a book's sync row to the JSON object kept on the drive and back. A removed book
 * travels as a tombstone with blanked fields, a live one with its reading position, bookmarks and,
 * when known, the hash and size of its file. The local file path is not written; decoding rebuilds
 * it from this device's books folder, the id and the format.
 */
#include "book_sync_codec.h"

#include "wire_fields.h"

#include "core/json_fields.h"

namespace wren {

using morvik::OrderedJson;
using morvik::toStd;

BookSyncCodec::BookSyncCodec(QString booksDir)
    : m_booksDir(std::move(booksDir))
{
}

QString BookSyncCodec::filePathOf(const QString &id, BookFormat format) const
{
    return m_booksDir + QLatin1Char('/') + id + QLatin1Char('.') + bookFormatName(format);
}

// The starting point of every decoded row and, for a removed book, the whole record. Its addition
// time of 0 matches what encode() writes for a tombstone.
Book BookSyncCodec::placeholder(const QString &id) const
{
    Book book;
    book.id = id;
    book.filePath = filePathOf(id, BookFormat::epub);
    book.addedAt = QDateTime::fromMSecsSinceEpoch(0);
    return book;
}

OrderedJson BookSyncCodec::encode(const BookSyncRow &row) const
{
    OrderedJson json = OrderedJson::object();
    // The record is not read for a removed row, so title, author and bookmarks do not linger on
    // the drive.
    if (row.removed) {
        json["id"] = toStd(row.id);
        json["title"] = "";
        json["author"] = "";
        json["addedAt"] = 0;
        json["lastPercentage"] = 0.0;
        json["bookmarks"] = OrderedJson::array();
        json["updatedAt"] = toStd(row.updatedAt);
        json["revision"] = row.revision;
        json["removed"] = true;
        return json;
    }
    const Book &book = row.record;
    json["id"] = toStd(book.id);
    json["title"] = toStd(book.title);
    json["author"] = toStd(book.author);
    // Written for PDF only; a record without the key is a book of the other format.
    if (book.format == BookFormat::pdf) {
        json["format"] = "pdf";
    }
    json["addedAt"] = book.addedAt.toMSecsSinceEpoch();
    json["lastReadAt"] = msOrNull(book.lastReadAt);
    // An unknown position is written as null, whereas an unknown file hash or size below leaves
    // its key out altogether.
    json["lastCfi"] = book.lastCfi ? OrderedJson(toStd(*book.lastCfi)) : OrderedJson(nullptr);
    json["lastPercentage"] = book.lastPercentage;
    if (row.meta.fileSha256) {
        json["fileSha256"] = toStd(*row.meta.fileSha256);
    }
    if (row.meta.fileSize) {
        json["fileSize"] = *row.meta.fileSize;
    }
    OrderedJson bookmarks = OrderedJson::array();
    for (const Bookmark &bookmark : book.bookmarks) {
        bookmarks.push_back(bookmark.toJson());
    }
    json["bookmarks"] = std::move(bookmarks);
    json["updatedAt"] = toStd(row.updatedAt);
    json["revision"] = row.revision;
    json["removed"] = false;
    return json;
}

// Only an object without a usable id is turned down with nullopt; absent text and numbers fall
// back to empty and 0.
std::optional<BookSyncRow> BookSyncCodec::decode(const OrderedJson &object, std::optional<QString> etag) const
{
    const std::optional<QString> id = WireFields::recordId(object);
    if (!id) {
        return std::nullopt;
    }
    Book book = placeholder(*id);
    if (!WireFields::removed(object)) {
        book.format = bookFormatFromString(JsonFields::optionalText(object, "format"));
        book.title = JsonFields::optionalText(object, "title").value_or(QString());
        book.author = JsonFields::optionalText(object, "author").value_or(QString());
        // Built again because the placeholder assumed EPUB: for a PDF the path must end in the
        // other extension.
        book.filePath = filePathOf(*id, book.format);
        book.addedAt = WireFields::time(object, "addedAt", 0);
        book.lastCfi = JsonFields::optionalText(object, "lastCfi");
        book.lastPercentage = JsonFields::optionalNumber(object, "lastPercentage").value_or(0.0);
        book.lastReadAt = WireFields::optionalTime(object, "lastReadAt");
        if (const OrderedJson *bookmarks = JsonFields::optionalArray(object, "bookmarks")) {
            for (const OrderedJson &element : *bookmarks) {
                // Elements that are not objects are skipped, and the other bookmarks are kept.
                if (element.is_object()) {
                    book.bookmarks.append(Bookmark::fromJson(element));
                }
            }
        }
    }
    BookSyncRow row = WireFields::row(*id, std::move(book), object, std::move(etag));
    // Read for removed rows too; encode() gives those no file keys, so both stay empty for its
    // tombstones.
    row.meta.fileSha256 = JsonFields::optionalText(object, "fileSha256");
    row.meta.fileSize = WireFields::truncatedNumber(object, "fileSize");
    return row;
}

} // namespace wren
