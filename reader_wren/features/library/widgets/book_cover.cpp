/*
 * Decides how a book's cover looks from the map that describes the book. describeBookCover() tests
 * the files on disk, then goes from title or id to a key, a hash and a palette colour; BookCovers
 * repacks the result for QML. The key and colour are filled in even when a cover image exists.
 */
#include "book_cover.h"

#include <QFileInfo>

namespace wren {

const std::array<QColor, 8> &bookCoverPalette()
{
    // The hash picks an entry by position, so reordering the colours would recolour existing
    // books, and the size must match the modulo in bookCoverColorIndex().
    static const std::array<QColor, 8> palette{QColor(0x2C, 0x3E, 0x50), QColor(0x34, 0x49, 0x5E),
                                               QColor(0x4A, 0x65, 0x72), QColor(0x2F, 0x4F, 0x4F),
                                               QColor(0x5D, 0x40, 0x37), QColor(0x4E, 0x34, 0x2E),
                                               QColor(0x6A, 0x1B, 0x9A), QColor(0x37, 0x47, 0x4F)};
    return palette;
}

qint64 bookCoverHash(const QString &key)
{
    quint64 h = 0;
    for (const QChar unit : key) {
        // Example: "ab" gives 97 × 31 + 98 = 3105, and 3105 modulo 8 picks colour 1.
        h = h * 31u + unit.unicode();
    }
    if (static_cast<qint64>(h) < 0) {
        h = 0u - h;
    }
    return static_cast<qint64>(h);
}

int bookCoverColorIndex(const QString &key)
{
    const qint64 remainder = bookCoverHash(key) % 8;
    return int(remainder < 0 ? remainder + 8 : remainder);
}

QString bookCoverKey(const QString &title, const QString &id)
{
    return title.isEmpty() ? id : title;
}

BookCoverLook describeBookCover(const QVariantMap &book)
{
    BookCoverLook look;
    const QString coverPath = book.value(QStringLiteral("coverPath")).toString();
    // A path that leads to a folder or to nothing counts as no cover.
    look.hasCover = !coverPath.isEmpty() && QFileInfo(coverPath).isFile();
    if (look.hasCover) {
        look.coverUrl = QUrl::fromLocalFile(coverPath);
    }
    const QString filePath = book.value(QStringLiteral("filePath")).toString();
    // A map without `filePath` yields an empty string here, which counts as missing.
    look.fileMissing = filePath.isEmpty() || !QFileInfo::exists(filePath);
    look.isPdf = book.value(QStringLiteral("format")).toString().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0;
    look.key = bookCoverKey(book.value(QStringLiteral("title")).toString(), book.value(QStringLiteral("id")).toString());
    look.color = bookCoverPalette()[size_t(bookCoverColorIndex(look.key))];
    return look;
}

QVariantMap BookCovers::describe(const QVariantMap &book) const
{
    const BookCoverLook look = describeBookCover(book);
    return {{QStringLiteral("hasCover"), look.hasCover},
            {QStringLiteral("coverUrl"), look.coverUrl.toString()},
            {QStringLiteral("fileMissing"), look.fileMissing},
            {QStringLiteral("isPdf"), look.isPdf},
            {QStringLiteral("key"), look.key},
            {QStringLiteral("color"), look.color}};
}

} // namespace wren
