#include "orphan_file_sweep.h"

#include "book_files.h"
#include "books_storage.h"

#include "log/unified_log.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

namespace wren {

namespace {

const QString kOrphanSweepTag = QStringLiteral("OrphanFileSweep");

// What the worker looks at, read from the list on the UI thread.
struct SweepPlan
{
    QString books;
    QString covers;
    QString temp;
    QString support;
    // Every path the list names, as its entries spell them.
    QStringList named;
    // False when the list may not hold every book (it could not be read):
    // then no book file or cover is an orphan.
    bool listIsWhole = true;
    QDateTime before;
};

// A book file or cover as the app names it: "<id>.<format>" or
// "<id>.<jpg|png>", or one of those being downloaded or half written.
bool isBookOrCoverName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("\\.(epub|pdf|jpg|png)(\\.download)?(\\.[A-Za-z0-9]{6})?$"));
    return pattern.match(name).hasMatch();
}

// What a write beside the book list left when it stopped half-way.
bool isHalfWrittenStoreFile(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^(preferences|reader_wren\\..+)\\.json\\.[A-Za-z0-9]{6}$"));
    return pattern.match(name).hasMatch();
}

OrphanSweepReport sweep(const SweepPlan &plan)
{
    OrphanSweepReport report;
    QSet<QString> keep;
    for (const QString &path : plan.named) {
        if (path.isEmpty()) {
            continue;
        }
        keep.insert(QDir::cleanPath(path));
        if (const QString canonical = QFileInfo(path).canonicalFilePath(); !canonical.isEmpty()) {
            keep.insert(canonical);
        }
    }
    const auto belongsToEarlierRun = [&](const QFileInfo &info) {
        return info.metadataChangeTime() < plan.before && info.lastModified() < plan.before;
    };
    const auto removeFile = [&](const QFileInfo &info, int &counter) {
        const qint64 size = info.size();
        if (QFile::remove(info.absoluteFilePath())) {
            ++counter;
            report.bytes += size;
        }
    };
    const QDir::Filters plainFiles = QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks;

    if (plan.listIsWhole) {
        for (const auto &[folder, counter] : {std::pair{plan.books, &report.bookFiles}, std::pair{plan.covers, &report.covers}}) {
            for (const QFileInfo &info : QDir(folder).entryInfoList(plainFiles)) {
                if (!isBookOrCoverName(info.fileName()) || !belongsToEarlierRun(info) || keep.contains(QDir::cleanPath(info.absoluteFilePath()))
                    || keep.contains(info.canonicalFilePath())) {
                    continue;
                }
                removeFile(info, *counter);
            }
        }
    }

    // Everything in the private temp folder is the app's own, and only the
    // run that made it uses it.
    for (const QFileInfo &info : QDir(plan.temp).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (!belongsToEarlierRun(info)) {
            continue;
        }
        if (!info.isDir() || info.isSymLink()) {
            removeFile(info, report.temporaryFiles);
            continue;
        }
        int files = 0;
        qint64 bytes = 0;
        QDirIterator inside(info.absoluteFilePath(), plainFiles, QDirIterator::Subdirectories);
        while (inside.hasNext()) {
            inside.next();
            ++files;
            bytes += inside.fileInfo().size();
        }
        if (QDir(info.absoluteFilePath()).removeRecursively()) {
            report.temporaryFiles += files;
            report.bytes += bytes;
        }
    }

    for (const QFileInfo &info : QDir(plan.support).entryInfoList(plainFiles)) {
        if (isHalfWrittenStoreFile(info.fileName()) && belongsToEarlierRun(info)) {
            removeFile(info, report.temporaryFiles);
        }
    }
    return report;
}

} // namespace

OrphanFileSweep::OrphanFileSweep(QString dataDirectory, morvik::DataFolders folders, QDateTime before)
    : m_dataDirectory(std::move(dataDirectory))
    , m_folders(std::move(folders))
    , m_before(std::move(before))
{
}

QCoro::Task<OrphanSweepReport> OrphanFileSweep::run(BooksStorage &storage) const
{
    // Nothing of this object is used once the task waits: it may be gone by then.
    const QString dataDirectory = m_dataDirectory;
    SweepPlan plan;
    const QDir data(m_dataDirectory);
    plan.books = data.filePath(QStringLiteral("books"));
    plan.covers = data.filePath(QStringLiteral("covers"));
    plan.temp = m_folders.temp();
    plan.support = QFileInfo(storage.filePath()).absolutePath();
    plan.before = m_before;

    co_await storage.loaded();
    try {
        plan.listIsWhole = storage.holdsWholeLibrary();
        for (const Book &book : storage.books()) {
            plan.named << book.filePath << book.coverPath.value_or(QString());
            // Synced entries may name another device's path: the file here has the id's name.
            for (const BookFormat format : {BookFormat::epub, BookFormat::pdf}) {
                plan.named << BookFiles::bookPath(dataDirectory, book.id, format).value_or(QString())
                           << BookFiles::coverPath(dataDirectory, book.id, format).value_or(QString());
            }
        }
    } catch (const std::exception &) {
        // An entry that is not a book: the library does not load either, and
        // nothing tells which files are its.
        plan.listIsWhole = false;
    }
    if (!plan.listIsWhole) {
        morvik::UnifiedLog::warn(kOrphanSweepTag, QStringLiteral("the book list is not whole; book files and covers are kept"));
    }

    const OrphanSweepReport report = co_await QtConcurrent::run(sweep, plan);
    morvik::UnifiedLog::info(kOrphanSweepTag,
                             QStringLiteral("orphan sweep freed %1 files, %2: %3 book files, %4 covers, %5 temporary files")
                                 .arg(report.files())
                                 .arg(QLocale::c().formattedDataSize(report.bytes))
                                 .arg(report.bookFiles)
                                 .arg(report.covers)
                                 .arg(report.temporaryFiles));
    co_return report;
}

} // namespace wren
