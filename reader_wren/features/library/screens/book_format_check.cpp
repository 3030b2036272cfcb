/*
 * Checks on a worker thread that a file reads as the format its name gives, and clears away
 * temporary import copies with the folder that held them.
 */
#include "book_format_check.h"

#include "features/library/epub_metadata_parser.h"
#include "features/library/pdf_metadata_parser.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

namespace wren {

namespace {

bool readsAsItsFormat(const QString &path)
{
    if (!QFileInfo(path).isFile()) {
        return false;
    }
    return path.toLower().endsWith(QLatin1String(".pdf")) ? PdfMetadataParser::isValidPdfFile(path)
                                                          : EpubMetadataParser::isValidEpubFile(path);
}

} // namespace

QCoro::Task<bool> isSupportedBookFile(QString path)
{
    QFuture<bool> work = QtConcurrent::run(readsAsItsFormat, path);
    co_return co_await work;
}

void discardTemporaryCopy(const QString &path)
{
    QFile::remove(path);
    const QFileInfo folder(QFileInfo(path).absolutePath());
    const QString name = folder.fileName();
    // The prefix limits the folder removal to folders made for an import or a scan; any other
    // folder stays, even when the copy was the last thing in it.
    if (name.startsWith(QLatin1String("incoming-")) || name.startsWith(QLatin1String("scan-"))) {
        // Removes the folder only when nothing else is left in it.
        QDir().rmdir(folder.absoluteFilePath());
    }
}

} // namespace wren
