#pragma once

#include <QColor>
#include <QObject>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <array>

namespace wren {

// The generated cover of a book without a cover image: the title (or, when it
// is empty, the book id) on a colour of a fixed palette chosen by a hash of
// that text, so a book always gets the same colour.
const std::array<QColor, 8> &bookCoverPalette();

// h = h × 31 + c over the UTF-16 code units of `key`, wrapping as a signed
// 64-bit integer, then negated when negative (the minimum value stays
// negative). Computed in unsigned arithmetic, where wrapping is defined.
qint64 bookCoverHash(const QString &key);
// The hash modulo 8, taken in 0..7.
int bookCoverColorIndex(const QString &key);
QString bookCoverKey(const QString &title, const QString &id);

// What a cover shows for a book: its stored image (when the file exists), the
// generated colour otherwise, and the two tags.
struct BookCoverLook
{
    bool hasCover = false;
    QUrl coverUrl;
    bool fileMissing = false;
    bool isPdf = false;
    QString key;
    QColor color;
};
// Reads `id`, `title`, `filePath`, `format` and `coverPath`; tests the two
// files on every call (no cache, so a deleted file shows at once).
BookCoverLook describeBookCover(const QVariantMap &book);

class BookCovers : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    // {hasCover, coverUrl, fileMissing, isPdf, key, color}
    Q_INVOKABLE QVariantMap describe(const QVariantMap &book) const;
};

} // namespace wren
