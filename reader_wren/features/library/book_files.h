#pragma once

#include "models/book.h"

#include <QString>

#include <optional>

namespace wren {

// Where book files and covers live in the data folder. Ids and paths come from
// stored JSON or the cloud, so they are untrusted: a path is handed out only
// when it stays inside its sub-folder, and only such paths may be written or deleted.
namespace BookFiles {

// "<data>/books/<id>.<format>", or nullopt when the id is not a safe file name.
std::optional<QString> bookPath(const QString &dataDirectory, const QString &bookId, BookFormat format);
// "<data>/covers/<id>.jpg" for EPUB books, ".png" for PDF books.
std::optional<QString> coverPath(const QString &dataDirectory, const QString &bookId, BookFormat format);
// True when `path` lies inside the "books" or "covers" sub-folder of the data folder.
bool isManagedPath(const QString &dataDirectory, const QString &path);

} // namespace BookFiles

} // namespace wren
