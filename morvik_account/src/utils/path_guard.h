#pragma once

#include <QString>

#include <optional>

namespace morvik {

// Paths built from stored or remote text (ids, file names, server answers) must
// stay inside the folder they were meant for.
namespace PathGuard {

// `folder` joined with the relative `name`, or nullopt when the result would lie
// outside `folder`: absolute names, ".." segments, backslashes, NUL, and
// symbolic links that lead out of the folder are all refused.
std::optional<QString> resolveInside(const QString &folder, const QString &name);

// True when `path` (existing or not) lies strictly inside `folder`, after
// resolving the symbolic links of the part that exists.
bool isInside(const QString &folder, const QString &path);

// A name usable as one path segment: non-empty, no separators, not "." or "..",
// no NUL or control characters.
bool isSafeFileName(const QString &name);

} // namespace PathGuard

} // namespace morvik
