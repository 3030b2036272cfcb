/*
 * Owns the library's context and passes requests to open a reader or notebook to the installed
 * callbacks; without a callback the request completes at once, doing nothing.
 */
#include "library_services.h"

namespace wren {

LibraryServices::LibraryServices(LibraryContext context, QObject *parent)
    : QObject(parent)
    , m_context(std::make_unique<LibraryContext>(std::move(context)))
{
}

LibraryServices::~LibraryServices() = default;

QCoro::Task<> LibraryServices::openReader(ReaderRequest request)
{
    if (m_readerOpener) {
        co_await m_readerOpener(std::move(request));
    }
}

QCoro::Task<> LibraryServices::openNotebook(Book book)
{
    if (m_notebookOpener) {
        co_await m_notebookOpener(std::move(book));
    }
}

} // namespace wren
