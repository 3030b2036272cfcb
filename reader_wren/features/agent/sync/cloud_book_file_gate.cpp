/*
 * Passes the library screens' file questions on to the sync service for as long as that service
 * exists. The guarded pointer turns null when the service is destroyed; availability and opening
 * then fall back to the base gate, while backup, eviction and downloads answer false or empty.
 */
#include "cloud_book_file_gate.h"

namespace wren {

CloudBookFileGate::CloudBookFileGate(BookFileSyncService &files, QObject *parent)
    : BookFileGate(parent)
    , m_files(&files)
{
    // Signal to signal: the service's download changes reach the screens as the gate's own.
    connect(&files, &BookFileSyncService::downloadingChanged, this, &BookFileGate::downloadingChanged);
}

QCoro::Task<QHash<QString, BookFileAvailability>> CloudBookFileGate::inspectAvailability(QList<Book> books)
{
    if (!m_files) {
        co_return co_await BookFileGate::inspectAvailability(std::move(books));
    }
    co_return co_await m_files->inspectAvailability(std::move(books));
}

QCoro::Task<bool> CloudBookFileGate::ensureLocalFile(Book book)
{
    if (!m_files) {
        co_return co_await BookFileGate::ensureLocalFile(std::move(book));
    }
    co_return co_await m_files->ensureLocalFile(std::move(book));
}

QCoro::Task<bool> CloudBookFileGate::hasCloudBackup(QString bookId)
{
    co_return m_files && m_files->hasCloudBackup(bookId);
}

QCoro::Task<bool> CloudBookFileGate::evictLocalFile(Book book)
{
    if (!m_files) {
        co_return false;
    }
    co_return co_await m_files->evictLocalFile(std::move(book));
}

QSet<QString> CloudBookFileGate::downloading() const
{
    return m_files ? m_files->downloading() : QSet<QString>{};
}

} // namespace wren
