#include "book_file_gate.h"

#include <QCoro/QCoroFuture>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

namespace wren {

namespace {

bool isLocalFile(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

QHash<QString, BookFileAvailability> localStates(const QList<Book> &books)
{
    QHash<QString, BookFileAvailability> states;
    for (const Book &book : books) {
        states.insert(book.id, isLocalFile(book.filePath) ? BookFileAvailability::localReady
                                                          : BookFileAvailability::missing);
    }
    return states;
}

} // namespace

QCoro::Task<QHash<QString, BookFileAvailability>> BookFileGate::inspectAvailability(QList<Book> books)
{
    // A folder on a slow disk must not hold up the shelf. The future is a
    // named value: GCC 12 destroys a temporary made inside co_await twice.
    QFuture<QHash<QString, BookFileAvailability>> work = QtConcurrent::run(localStates, books);
    co_return co_await work;
}

QCoro::Task<bool> BookFileGate::ensureLocalFile(Book book)
{
    co_return isLocalFile(book.filePath);
}

QCoro::Task<bool> BookFileGate::hasCloudBackup(QString)
{
    co_return false;
}

QCoro::Task<bool> BookFileGate::evictLocalFile(Book)
{
    co_return false;
}

} // namespace wren
