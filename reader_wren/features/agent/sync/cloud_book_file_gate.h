#pragma once

#include "book_file_sync_service.h"

#include "features/library/screens/book_file_gate.h"

#include <QPointer>

namespace wren {

// The library screens' view of book files once cloud sync is there: a file
// backed up but not on this machine is cloudOnly, opening it downloads it
// first, and a backed-up local copy can be released.
class CloudBookFileGate final : public BookFileGate
{
    Q_OBJECT
public:
    explicit CloudBookFileGate(BookFileSyncService &files, QObject *parent = nullptr);

    QCoro::Task<QHash<QString, BookFileAvailability>> inspectAvailability(QList<Book> books) override;
    QCoro::Task<bool> ensureLocalFile(Book book) override;
    QCoro::Task<bool> hasCloudBackup(QString bookId) override;
    QCoro::Task<bool> evictLocalFile(Book book) override;
    QSet<QString> downloading() const override;

private:
    QPointer<BookFileSyncService> m_files;
};

} // namespace wren
