#pragma once

#include "sync_row.h"

#include "cloud/engine/wire_codec.h"

namespace wren {

// Books on the drive ("books/<id>.json"). Alive: id, title, author, format
// (only "pdf"), addedAt, lastReadAt, lastCfi, lastPercentage, fileSha256 and
// fileSize (when the row's meta has them), bookmarks, updatedAt, revision,
// removed. A tombstone carries only the id, empty texts and zeros, updatedAt,
// revision and removed.
class BookSyncCodec final : public morvik::WireCodec<BookSyncRow>
{
public:
    // Decoded books get their file under `booksDir`.
    explicit BookSyncCodec(QString booksDir);

    morvik::OrderedJson encode(const BookSyncRow &row) const override;
    std::optional<BookSyncRow> decode(const morvik::OrderedJson &object, std::optional<QString> etag) const override;

    // The placeholder of a book known only by its id.
    Book placeholder(const QString &id) const;

private:
    QString filePathOf(const QString &id, BookFormat format) const;

    QString m_booksDir;
};

} // namespace wren
