/*
 * Scans the stored books for the id; an id that matches none counts as not PDF.
 */
#include "reader_route.h"

#include "features/library/books_storage.h"

namespace wren {

bool ReaderRoute::opensAsPdf(const QString &bookId)
{
    for (const Book &book : BooksStorage::instance().books()) {
        if (book.id == bookId) {
            return book.format == BookFormat::pdf;
        }
    }
    return false;
}

} // namespace wren
