/*
 * Turns a book into a QML map by way of its JSON text.
 */
#include "book_variant.h"

#include "features/library/models/book.h"

#include <QJsonDocument>

namespace wren {

QVariantMap bookToVariant(const Book &book)
{
    return QJsonDocument::fromJson(morvik::dumpJson(book.toJson())).toVariant().toMap();
}

} // namespace wren
