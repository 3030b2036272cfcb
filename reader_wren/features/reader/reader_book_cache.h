#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace wren {

// The two per-book caches the reader page fills and gets back at the next open:
// "<bookId>_locations_v2.json" and "<bookId>_pagetable_v2.json" in
// "<data>/reader/cache". The page runs a book's content, so what it sends is
// capped in size, and a book id only becomes a file name when it is a plain
// name that stays inside the cache folder.
class ReaderBookCache
{
public:
    static constexpr qsizetype kMaxEntryBytes = 16 * 1024 * 1024;

    ReaderBookCache(QString cacheDir, QString bookId);

    // Ids are decimal timestamps or "bundled-" plus hex digits; anything with
    // separators, dots at the start or other characters is refused.
    static bool isSafeBookId(const QString &bookId);
    bool isUsable() const;

    std::optional<QString> readLocations() const;
    std::optional<QString> readPageTable() const;
    // False (nothing written) for an unusable id, an empty or oversized text, or a failed write.
    bool writeLocations(const QByteArray &utf8) const;
    bool writePageTable(const QByteArray &utf8) const;

    QString locationsPath() const;
    QString pageTablePath() const;

private:
    std::optional<QString> read(const QString &path) const;
    bool write(const QString &path, const QByteArray &utf8) const;

    QString m_cacheDir;
    QString m_bookId;
};

} // namespace wren
