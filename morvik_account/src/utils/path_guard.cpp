/*
 * Checks whether a path stays under a folder, first by its text and then by where its symbolic
 * links lead. resolveInside refuses suspicious names, joins the rest to the folder and leaves the
 * final verdict to isInside. isSafeFileName looks at one name alone and never touches the disk.
 */
#include "path_guard.h"

#include <QDir>
#include <QFileInfo>

namespace morvik::PathGuard {

namespace {

// Resolves the symbolic links of the longest existing prefix of `path`, keeping
// the rest as written (already cleaned, so it holds no "..").
QString resolveExistingPrefix(const QString &path)
{
    QString existing = path;
    QString rest;
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0) {
            return path;
        }
        // Parts are cut from the end, so each goes in front of those cut before. If only /data/a
        // exists, /data/a/b/c leaves "/b/c" here and just /data/a is resolved.
        rest.prepend(existing.mid(slash));
        existing.truncate(slash);
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    if (canonical.isEmpty()) {
        return path;
    }
    return canonical + rest;
}

bool startsWithFolder(const QString &path, const QString &folder)
{
    // The closing slash keeps /data/ab from passing as a child of /data/a. The folder itself is
    // not inside either.
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path.startsWith(prefix) && path.size() > prefix.size();
}

} // namespace

bool isSafeFileName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        return false;
    }
    for (QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F) {
            return false;
        }
    }
    return true;
}

bool isInside(const QString &folder, const QString &path)
{
    if (folder.isEmpty() || path.isEmpty() || path.contains(QChar(0))) {
        return false;
    }
    const QString cleanFolder = QDir::cleanPath(QDir(folder).absolutePath());
    // An absolute `path` passes through unchanged; a relative one is taken from `folder`, not from
    // the working directory.
    const QString cleanPath = QDir::cleanPath(QDir(folder).absoluteFilePath(path));
    if (!startsWithFolder(cleanPath, cleanFolder)) {
        return false;
    }
    // The folder is resolved too, since it may be reached through a link itself: with /data linked
    // to /mnt/d, /data/x becomes /mnt/d/x and would not match /data.
    const QString realFolder = resolveExistingPrefix(cleanFolder);
    const QString realPath = resolveExistingPrefix(cleanPath);
    return startsWithFolder(realPath, realFolder);
}

std::optional<QString> resolveInside(const QString &folder, const QString &name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('\\')) || name.contains(QChar(0))
        || QDir::isAbsolutePath(name)) {
        return std::nullopt;
    }
    const QStringList segments = name.split(QLatin1Char('/'));
    for (const QString &segment : segments) {
        // Tested before cleanPath, which would fold the segment away; even "a/../b" is refused.
        if (segment == QLatin1String("..")) {
            return std::nullopt;
        }
    }
    const QString joined = QDir::cleanPath(QDir(folder).absolutePath() + QLatin1Char('/') + name);
    if (!isInside(folder, joined)) {
        return std::nullopt;
    }
    // The result is the cleaned path with its links unresolved. A name of "." never gets here, as
    // it cleans to the folder itself.
    return joined;
}

} // namespace morvik::PathGuard
