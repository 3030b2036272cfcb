/*
 * Stores two JSON texts per book on disk and reads them back. The public methods just pick a path;
 * the private read and write make the checks on id, folder and size before they open a file. No
 * content is kept in memory, so each call goes to the disk.
 */
#include "reader_book_cache.h"

#include "platform/data_folders.h"
#include "utils/path_guard.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

namespace wren {

ReaderBookCache::ReaderBookCache(QString cacheDir, QString bookId)
    : m_cacheDir(std::move(cacheDir))
    , m_bookId(std::move(bookId))
{
}

bool ReaderBookCache::isSafeBookId(const QString &bookId)
{
    // The first character may not be a dot, which rules out "." and ".."; the length is 1 to 128.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9._-]{0,127}$"));
    return pattern.match(bookId).hasMatch();
}

bool ReaderBookCache::isUsable() const
{
    return isSafeBookId(m_bookId) && morvik::PathGuard::resolveInside(m_cacheDir, m_bookId).has_value();
}

QString ReaderBookCache::locationsPath() const
{
    // Joined without a check; read and write test the id before they use the path.
    return m_cacheDir + QLatin1Char('/') + m_bookId + QStringLiteral("_locations_v2.json");
}

QString ReaderBookCache::pageTablePath() const
{
    return m_cacheDir + QLatin1Char('/') + m_bookId + QStringLiteral("_pagetable_v2.json");
}

std::optional<QString> ReaderBookCache::readLocations() const
{
    return read(locationsPath());
}

std::optional<QString> ReaderBookCache::readPageTable() const
{
    return read(pageTablePath());
}

bool ReaderBookCache::writeLocations(const QByteArray &utf8) const
{
    return write(locationsPath(), utf8);
}

bool ReaderBookCache::writePageTable(const QByteArray &utf8) const
{
    return write(pageTablePath(), utf8);
}

std::optional<QString> ReaderBookCache::read(const QString &path) const
{
    if (!isUsable() || !morvik::PathGuard::isInside(m_cacheDir, path)) {
        return std::nullopt;
    }
    QFile file(path);
    // A missing file has size 0, so it passes the limit and is caught by the failed open.
    if (file.size() > kMaxEntryBytes || !file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return QString::fromUtf8(file.readAll());
}

bool ReaderBookCache::write(const QString &path, const QByteArray &utf8) const
{
    if (utf8.isEmpty() || utf8.size() > kMaxEntryBytes || !isUsable() || !morvik::ensureFolder(m_cacheDir)
        || !morvik::PathGuard::isInside(m_cacheDir, path)) {
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    // The result needs no check here: QSaveFile remembers a failed write, and commit then returns
    // false and leaves the old entry in place.
    file.write(utf8);
    return file.commit();
}

} // namespace wren
