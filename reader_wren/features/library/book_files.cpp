/*
 * Builds the paths of book and cover files from an id and a format, and tells whether a given path
 * belongs to those folders. Both builders go through fileIn(), so the same checks apply to books
 * and covers.
 */
#include "book_files.h"

#include "utils/path_guard.h"

#include <QDir>

namespace wren::BookFiles {

namespace {

std::optional<QString> fileIn(const QString &dataDirectory, const QString &folder, const QString &bookId,
                              const QString &extension)
{
    const QString name = bookId + QLatin1Char('.') + extension;
    // The id is checked alone as well as with its ending, since the ending can disguise a bad id:
    // ".." would become "...epub".
    if (!morvik::PathGuard::isSafeFileName(bookId) || !morvik::PathGuard::isSafeFileName(name)) {
        return std::nullopt;
    }
    return morvik::PathGuard::resolveInside(QDir(dataDirectory).filePath(folder), name);
}

} // namespace

std::optional<QString> bookPath(const QString &dataDirectory, const QString &bookId, BookFormat format)
{
    return fileIn(dataDirectory, QStringLiteral("books"), bookId, bookFormatName(format));
}

std::optional<QString> coverPath(const QString &dataDirectory, const QString &bookId, BookFormat format)
{
    return fileIn(dataDirectory, QStringLiteral("covers"), bookId,
                  format == BookFormat::pdf ? QStringLiteral("png") : QStringLiteral("jpg"));
}

bool isManagedPath(const QString &dataDirectory, const QString &path)
{
    const QDir data(dataDirectory);
    // Other places in the data folder, such as its top level, do not count as managed.
    return morvik::PathGuard::isInside(data.filePath(QStringLiteral("books")), path)
        || morvik::PathGuard::isInside(data.filePath(QStringLiteral("covers")), path);
}

} // namespace wren::BookFiles
