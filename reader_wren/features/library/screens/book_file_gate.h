#pragma once

#include "features/library/models/book.h"
#include "features/library/models/book_file_availability.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>

namespace wren {

// Where the screens learn whether a book's file is on this machine and make
// it so before opening it. This base knows only local files: a file that is
// there is localReady, any other missing; nothing has a cloud copy and nothing
// downloads. Cloud sync installs a subclass that downloads from the user's
// backup and releases local copies.
class BookFileGate : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QCoro::Task<QHash<QString, BookFileAvailability>> inspectAvailability(QList<Book> books);
    // True when the file is local, after a download where one is possible.
    virtual QCoro::Task<bool> ensureLocalFile(Book book);
    virtual QCoro::Task<bool> hasCloudBackup(QString bookId);
    // True when the local copy was released (a cloud copy exists).
    virtual QCoro::Task<bool> evictLocalFile(Book book);
    // Ids of the books whose file is being downloaded now.
    virtual QSet<QString> downloading() const { return {}; }

Q_SIGNALS:
    void downloadingChanged();
};

} // namespace wren
