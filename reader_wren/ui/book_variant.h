#pragma once

#include <QVariantMap>

namespace wren {

struct Book;

// A book as QML receives it: its stored JSON form as a map (id, title,
// author, filePath, format, coverPath, lastPercentage, …).
QVariantMap bookToVariant(const Book &book);

} // namespace wren
