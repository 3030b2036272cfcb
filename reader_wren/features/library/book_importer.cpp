/*
 * Brings books into the library in three ways: one chosen file, a scanned batch, or a book shipped
 * with the app. In each, the file is placed in the books folder under its id, its metadata becomes
 * a Book, the repository saves the list, and onBookAdded is called after that. Imports from files
 * reserve their ids in s_pendingIds until the list is saved or the import fails; a bundled book's
 * id comes from its content instead. Slow file checks and copies run on worker threads.
 */
#include "book_importer.h"

#include "book_files.h"
#include "book_intake_error.h"
#include "change_slot.h"
#include "epub_metadata_parser.h"
#include "library_text.h"
#include "pdf_metadata_parser.h"

#include "features/activities/user_activity_repository.h"

#include "log/unified_log.h"
#include "platform/data_folders.h"
#include "utils/path_guard.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>

namespace wren {

namespace {

const QString kBookImport = QStringLiteral("book_import");
const QString kImporterTag = QStringLiteral("BookImporter");
const QString kScanFolderPrefix = QStringLiteral("scan-");

// Ids handed out to imports that have not saved yet: two imports that load the
// list in the same millisecond must still get different ids.
QSet<QString> s_pendingIds;

// Why `path` cannot be a book of `format`; empty when it may be one. Runs on a
// worker: a network folder can take long to answer.
QString refusalOf(const QString &path, BookFormat format)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        return QStringLiteral("文件不存在");
    }
    // A pipe or a device would block the reading or never end.
    if (!info.isFile()) {
        return QStringLiteral("不是普通文件");
    }
    const bool valid = format == BookFormat::pdf ? PdfMetadataParser::isValidPdfFile(path)
                                                 : EpubMetadataParser::isValidEpubFile(path);
    if (!valid) {
        return format == BookFormat::pdf ? QStringLiteral("不是有效的 PDF 文件") : QStringLiteral("不是有效的 EPUB 文件");
    }
    return {};
}

// The parameters are values because the coroutine outlives the caller's expression while the
// worker runs. The worker returns its refusal as text, and the exception is raised here, in the
// awaiting coroutine.
QCoro::Task<> checkBookFile(QString path, BookFormat format)
{
    const QString refusal = co_await QtConcurrent::run(refusalOf, path, format);
    if (!refusal.isEmpty()) {
        throw BookIntakeError(refusal);
    }
}

QString booksFolder(const QString &dataDirectory)
{
    const QString folder = QDir(dataDirectory).filePath(QStringLiteral("books"));
    // mkpath() also succeeds when the folder is already there, so every import can call this.
    if (!QDir().mkpath(folder)) {
        throw BookIntakeError(QStringLiteral("无法创建书籍文件夹"));
    }
    return folder;
}

// Turns a refused id into an exception, so callers need not handle a missing path.
QString targetPath(const QString &dataDirectory, const QString &id, BookFormat format)
{
    const std::optional<QString> path = BookFiles::bookPath(dataDirectory, id, format);
    if (!path) {
        throw BookIntakeError(QStringLiteral("书籍编号不能用作文件名"));
    }
    return *path;
}

// The error text of copying `source` over `target`; empty when it was copied.
QString copyOver(const QString &source, const QString &target)
{
    // QFile::copy() refuses to overwrite, so a leftover file at the target would make the import
    // fail.
    QFile::remove(target);
    QFile file(source);
    if (!file.copy(target)) {
        return QStringLiteral("复制书籍文件失败：%1").arg(file.errorString());
    }
    // A copy takes the user's file's mode; the library's files are the user's alone.
    morvik::tightenTree(target);
    return {};
}

QCoro::Task<> copyInto(QString source, QString target)
{
    const QString problem = co_await QtConcurrent::run(copyOver, source, target);
    if (!problem.isEmpty()) {
        throw BookIntakeError(problem);
    }
}

void writeBytes(const QString &target, const QByteArray &bytes)
{
    // QSaveFile writes beside the target and replaces it on commit, so a failed or short write
    // leaves an existing file as it was.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw BookIntakeError(QStringLiteral("写入书籍文件失败：%1").arg(file.errorString()));
    }
}

// Decides whether the importer may move and delete a file or must leave it to the user.
bool isTemporaryCopy(const morvik::DataFolders &folders, const QString &path)
{
    return morvik::PathGuard::isInside(folders.temp(), path);
}

// Deletes a temporary copy of the scanner and, once empty, the "scan-…"
// folder it was made in.
void dropTemporaryCopy(const morvik::DataFolders &folders, const QString &path)
{
    QFile::remove(path);
    const QFileInfo folder(QFileInfo(path).absolutePath());
    // The name alone is not enough: a user's own "scan-…" folder outside the temporary folder must
    // stay. rmdir() removes empty folders only, so the folder lasts until its final file has been
    // handled.
    if (folder.fileName().startsWith(kScanFolderPrefix) && isTemporaryCopy(folders, folder.absoluteFilePath())) {
        QDir().rmdir(folder.absoluteFilePath());
    }
}

// The display name has lost its ending, so a scanned PDF would pass for an
// EPUB; the temporary copy keeps the real file name.
BookFormat formatOf(const BatchImportRecord &record)
{
    const QString suffix = QFileInfo(record.tempPath).suffix().toLower();
    // The temporary path wins when its ending is known or there is no display name: "x.pdf" shown
    // as "Report" is a PDF. With "x.tmp" shown as "Report.pdf", the display name decides.
    if (suffix == QLatin1String("pdf") || suffix == QLatin1String("epub") || record.displayName.isEmpty()) {
        return bookFormatFromPath(record.tempPath);
    }
    return bookFormatFromPath(record.displayName);
}

QString baseName(const QString &path)
{
    // Drops the last ending only: "vol.1.epub" gives "vol.1".
    return QFileInfo(path).completeBaseName();
}

Book makeBook(const QString &id, const QString &title, const ExtractedBookInfo &info, const QString &filePath,
              BookFormat format, const QDateTime &now)
{
    Book book;
    book.id = id;
    book.title = title;
    // A book without a known author gets an empty string, while a missing cover stays absent.
    book.author = info.author.value_or(QString());
    book.filePath = filePath;
    book.addedAt = now;
    book.format = format;
    book.coverPath = info.coverPath;
    return book;
}

morvik::OrderedJson input(std::initializer_list<std::pair<const char *, QString>> fields)
{
    morvik::OrderedJson json = morvik::OrderedJson::object();
    for (const auto &[key, value] : fields) {
        json[key] = value.toStdString();
    }
    return json;
}

} // namespace

// Keeps a reference, so the repository must outlive the importer.
BookImporter::BookImporter(BookRepository &repository)
    : m_repository(repository)
{
}

QString BookImporter::bundledIdFor(const QByteArray &bytes)
{
    // The same bytes give the same id, which is how importBundledBook() recognises a book it has
    // already added. The 16 hex digits kept are the first 64 bits of the digest; a changed asset
    // counts as another book.
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    return QStringLiteral("bundled-") + QString::fromLatin1(digest.left(16));
}

QString BookImporter::normalizeTitle(const QString &title)
{
    // Letter case and spacing do not tell titles apart: "The Sea" and "the  sea" both become
    // "thesea".
    return title.toLower().remove(scriptWhiteSpaceRuns());
}

QString BookImporter::shelfKey(const QString &title, BookFormat format)
{
    // The format is part of the key, so the EPUB and the PDF of one title can both be on the
    // shelf.
    return bookFormatName(format) + QLatin1Char('|') + normalizeTitle(EpubMetadataParser::cleanTitle(title));
}

QString BookImporter::nextBookId(const QSet<QString> &used, qint64 nowMs)
{
    // Counts up from the clock to the first free number: with 1000 and 1001 taken at time 1000,
    // the id is 1002.
    qint64 candidate = nowMs;
    while (used.contains(QString::number(candidate))) {
        ++candidate;
    }
    return QString::number(candidate);
}

QString BookImporter::reserveId(QSet<QString> &used)
{
    // Looks at the caller's ids and at those of other running imports. There is no suspension
    // between choosing and storing the id, so another import on the same thread cannot take it in
    // between.
    const QString id = nextBookId(used + s_pendingIds, m_repository.context().clock.nowMs());
    used.insert(id);
    s_pendingIds.insert(id);
    return id;
}

// Call this once the ids are in the saved list or their import has failed. Released earlier, an id
// could be given to a second import that loaded the list before the save.
void BookImporter::releaseIds(const QStringList &ids)
{
    for (const QString &id : ids) {
        s_pendingIds.remove(id);
    }
}

QCoro::Task<Book> BookImporter::importBook(QString path)
{
    const LibraryContext &context = m_repository.context();
    const BookFormat format = bookFormatFromPath(path);
    try {
        // Checked before an id is reserved, so a refused file leaves nothing to undo.
        co_await checkBookFile(path, format);
    } catch (const BookIntakeError &error) {
        throw BookIntakeError(QStringLiteral("导入失败：") + QString::fromUtf8(error.what()));
    }
    QSet<QString> ids = co_await m_repository.loadIds();
    const QString id = reserveId(ids);
    QString target;
    std::optional<QString> coverPath;
    Book book;
    try {
        booksFolder(context.dataDirectory);
        target = targetPath(context.dataDirectory, id, format);
        co_await copyInto(path, target);
        // The copy is read, not the original, so the book in the library is
        // the one that was checked.
        const ExtractedBookInfo info = co_await m_repository.readBookInfo(id, target, format);
        // Noted at once, so that the handler below can delete the cover if a later step throws.
        coverPath = info.coverPath;
        const QString extracted = info.title.value_or(QString());
        // The fallback name comes from the original path, because the copy is named after the id.
        const QString title = EpubMetadataParser::cleanTitle(extracted.isEmpty() ? baseName(path) : extracted);
        book = makeBook(id, title, info, target, format, context.clock.now());
        QList<Book> added{book};
        co_await m_repository.appendBooks(std::move(added));
    } catch (...) {
        // Nothing in the list points at these files.
        releaseIds(QStringList{id});
        // Still empty when the folder or the path was refused, in which case there is no file to
        // delete.
        if (!target.isEmpty()) {
            QFile::remove(target);
        }
        if (coverPath) {
            QFile::remove(*coverPath);
        }
        try {
            // Rethrows the current exception to sort it by type: intake errors get the import
            // prefix, others pass on unchanged.
            throw;
        } catch (const BookIntakeError &error) {
            throw BookIntakeError(QStringLiteral("导入失败：") + QString::fromUtf8(error.what()));
        }
    }
    releaseIds(QStringList{id});
    callChangeSlot(kImporterTag, BookRepository::onBookAdded, book);
    co_return book;
}

QCoro::Task<BatchImportResult> BookImporter::importBooks(QList<BatchImportRecord> records,
                                                         std::function<void(int, int)> onProgress)
{
    const LibraryContext &context = m_repository.context();
    // The whole list is loaded, not just the ids, because the titles are needed to find
    // duplicates.
    const QList<Book> existing = co_await m_repository.loadBooks();
    QSet<QString> shelfKeys;
    QSet<QString> ids;
    for (const Book &book : existing) {
        shelfKeys.insert(shelfKey(book.title, book.format));
        ids.insert(book.id);
    }
    // Outside the loop and before any id is reserved: without the folder the whole batch fails,
    // rather than each record in turn.
    booksFolder(context.dataDirectory);

    BatchImportResult result;
    QStringList handedOut;
    const int total = int(records.size());
    int done = 0;
    for (const BatchImportRecord &record : records) {
        const QString id = reserveId(ids);
        // Remembered for duplicates and failures too, so that all reservations are released
        // together at the end.
        handedOut.append(id);
        const BookFormat format = formatOf(record);
        const bool temporary = isTemporaryCopy(context.folders, record.tempPath);
        std::optional<QString> coverPath;
        // An exception is caught per record, so one bad file becomes a failure entry and the batch
        // goes on.
        try {
            co_await checkBookFile(record.tempPath, format);
            // Read before the file is moved or copied, since the title decides whether the book is
            // wanted at all.
            const ExtractedBookInfo info = co_await m_repository.readBookInfo(id, record.tempPath, format);
            coverPath = info.coverPath;
            const QString extracted = info.title.value_or(QString());
            const QString title =
                EpubMetadataParser::cleanTitle(extracted.isEmpty() ? baseName(record.tempPath) : extracted);
            const QString key = shelfKey(title, format);
            // The set also holds the books accepted earlier in this batch, so of two scanned files
            // with one title the second is skipped. The cover just extracted for it belongs to an
            // id that will not be saved, so it is deleted.
            if (shelfKeys.contains(key)) {
                if (coverPath) {
                    QFile::remove(*coverPath);
                }
                result.duplicates.append(title);
                morvik::UnifiedLog::behavior(kBookImport, {.input = input({{"title", title}, {"source", QStringLiteral("scan")},
                                                                            {"format", bookFormatName(format)}}),
                                                           .error = morvik::LogError{QStringLiteral("Duplicate"),
                                                                                     QStringLiteral("duplicate title, skipped")}});
            } else {
                const QString target = targetPath(context.dataDirectory, id, format);
                // Only a copy of our own is moved; any other file is copied and
                // left where it is.
                QFile::remove(target);
                // The rename does not overwrite, hence the removal above. If the move fails, the
                // file is copied instead. copyInto() tightens the file's mode itself; a moved file
                // needs it done here.
                if (temporary && QFile::rename(record.tempPath, target)) {
                    morvik::tightenTree(target);
                } else {
                    co_await copyInto(record.tempPath, target);
                }
                const Book book = makeBook(id, title, info, target, format, context.clock.now());
                result.imported.append(book);
                // Added only once the file is in place, so a failed record does not make a later
                // one with the same title a duplicate.
                shelfKeys.insert(key);
                morvik::UnifiedLog::behavior(kBookImport, {.input = input({{"title", title}, {"source", QStringLiteral("scan")}})});
            }
        } catch (const std::exception &error) {
            if (coverPath) {
                QFile::remove(*coverPath);
            }
            const QString text = QString::fromUtf8(error.what());
            morvik::UnifiedLog::behavior(kBookImport, {.input = input({{"file", record.displayName}, {"source", QStringLiteral("scan")}}),
                                                       .error = morvik::LogError::from(error)});
            result.failures.append(record.displayName + QStringLiteral("：") + text);
        }
        // Runs after success, duplicate and failure alike. After a move the file is already gone,
        // but its emptied "scan-…" folder still has to be removed.
        if (temporary) {
            dropTemporaryCopy(context.folders, record.tempPath);
        }
        // Duplicates and failures count as well, so three records report (1,3), (2,3) and (3,3).
        ++done;
        if (onProgress) {
            onProgress(done, total);
        }
    }

    try {
        // One save for the whole batch; the books are announced below only after it has succeeded.
        co_await m_repository.appendBooks(result.imported);
    } catch (...) {
        releaseIds(handedOut);
        throw;
    }
    releaseIds(handedOut);
    for (const Book &book : result.imported) {
        callChangeSlot(kImporterTag, BookRepository::onBookAdded, book);
        // The activity trail is optional and may be null.
        if (context.activities) {
            try {
                co_await context.activities->recordBookAdded(book);
            } catch (const std::exception &) {
                // The book is in the library; a missing trail entry is not worth failing the import.
            }
        }
    }
    co_return result;
}

QCoro::Task<Book> BookImporter::importBundledBook(QString assetPath, QString fallbackTitle)
{
    const LibraryContext &context = m_repository.context();
    QFile asset(assetPath);
    if (!asset.open(QIODevice::ReadOnly)) {
        throw BookIntakeError(QStringLiteral("内置书籍缺失：%1").arg(assetPath));
    }
    // Read whole because the id is computed from the content, and the same bytes are written to
    // the library.
    const QByteArray bytes = asset.readAll();
    const QString id = bundledIdFor(bytes);
    booksFolder(context.dataDirectory);
    const BookFormat format = bookFormatFromPath(assetPath);
    const QString target = targetPath(context.dataDirectory, id, format);

    const QList<Book> books = co_await m_repository.loadBooks();
    for (const Book &book : books) {
        if (book.id != id) {
            continue;
        }
        // The entry can outlast its file. The file is then written again under the same path,
        // while the stored book is returned unchanged and not announced as new.
        if (!QFileInfo::exists(target)) {
            writeBytes(target, bytes);
            morvik::UnifiedLog::behavior(
                kBookImport, {.input = input({{"title", book.title}, {"source", QStringLiteral("bundled")}}),
                              .error = morvik::LogError{QStringLiteral("Rematerialized"),
                                                        QStringLiteral("local file missing, rematerialized from asset")}});
        }
        co_return book;
    }

    writeBytes(target, bytes);
    const ExtractedBookInfo info = co_await m_repository.extractInfo(id, target, format);
    const QString extracted = info.title.value_or(QString());
    // The title is used as extracted, and fallbackTitle stands in when there is none; the asset's
    // file name is not used.
    const Book book = makeBook(id, extracted.isEmpty() ? fallbackTitle : extracted, info, target, format, context.clock.now());
    QList<Book> added{book};
    co_await m_repository.appendBooks(std::move(added));
    callChangeSlot(kImporterTag, BookRepository::onBookAdded, book);
    co_return book;
}

} // namespace wren
