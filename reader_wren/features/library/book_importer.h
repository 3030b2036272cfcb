#pragma once

#include "book_repository.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

namespace wren {

// One file of a scan, already copied to a temporary place.
struct BatchImportRecord
{
    // The scanned file's name without its ".epub" or ".pdf" ending.
    QString displayName;
    QString tempPath;
};

struct BatchImportResult
{
    QList<Book> imported;
    QStringList duplicates;
    // Display name, "：", the error.
    QStringList failures;
};

// Brings book files into the library: one picked file, a batch from the folder
// scanner, and the built-in books.
class BookImporter
{
public:
    explicit BookImporter(BookRepository &repository);

    // Checks the file as the format its name gives, copies it into "books",
    // reads its metadata and appends it. Throws BookIntakeError with a message
    // for the user when the file is missing or not a book.
    QCoro::Task<Book> importBook(QString path);

    // Imports the scanned files one after the other, skipping books already on
    // the shelf (the same shelfKey). Temporary copies that lie in the app's private temp folder are
    // deleted whatever happens to them. `onProgress` gets (done, total) after
    // every record.
    QCoro::Task<BatchImportResult> importBooks(QList<BatchImportRecord> records,
                                               std::function<void(int done, int total)> onProgress = {});

    // The built-in book in the resource `assetPath`, made once under an id taken
    // from its bytes; written again when its file went missing.
    QCoro::Task<Book> importBundledBook(QString assetPath, QString fallbackTitle);

    // "bundled-" and the first 16 hex digits of the bytes' SHA-256.
    static QString bundledIdFor(const QByteArray &bytes);
    // Lower case, without any white space.
    static QString normalizeTitle(const QString &title);
    // What makes two books the same for a batch import and the folder scan:
    // the format and the normalised shelf title. A PDF and an EPUB of one
    // title are two books.
    static QString shelfKey(const QString &title, BookFormat format);
    // The current epoch milliseconds as text, moved on past every id in `used`.
    static QString nextBookId(const QSet<QString> &used, qint64 nowMs);

private:
    // An id not in `used` nor handed out to another import still running.
    QString reserveId(QSet<QString> &used);
    void releaseIds(const QStringList &ids);

    BookRepository &m_repository;
};

} // namespace wren
