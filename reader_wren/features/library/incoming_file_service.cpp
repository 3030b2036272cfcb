#include "incoming_file_service.h"

#include "log/unified_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <utility>

namespace wren {

namespace {

const QString kIncomingFilesTag = QStringLiteral("IncomingFiles");

// A "file://" URL or a path; empty for anything else (a "reader:" link, an option).
QString localPathOf(const QString &argument)
{
    if (argument.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        return QUrl(argument).toLocalFile();
    }
    if (argument.isEmpty() || argument.startsWith(QLatin1Char('-')) || argument.contains(QLatin1String("://"))) {
        return {};
    }
    return argument;
}

} // namespace

IncomingFileService::IncomingFileService(morvik::DataFolders folders, QObject *parent)
    : QObject(parent)
    , m_folders(std::move(folders))
{
}

void IncomingFileService::receive(const QStringList &arguments)
{
    bool queued = false;
    for (const QString &argument : arguments) {
        const QString path = localPathOf(argument);
        const QFileInfo info(path);
        if (path.isEmpty() || !info.isFile()) {
            continue;
        }
        if (!m_folders.ensureTemp()) {
            morvik::UnifiedLog::warn(kIncomingFilesTag, QStringLiteral("no temp folder for an incoming file"));
            return;
        }
        // One folder per copy keeps the real file name, which decides the format check.
        QTemporaryDir folder(QDir(m_folders.temp()).filePath(QStringLiteral("incoming-XXXXXX")));
        if (!folder.isValid()) {
            continue;
        }
        const QString copy = folder.filePath(info.fileName());
        if (!QFile::copy(info.absoluteFilePath(), copy)) {
            morvik::UnifiedLog::warn(kIncomingFilesTag, QStringLiteral("incoming file not copied: ") + info.fileName());
            continue;
        }
        folder.setAutoRemove(false);
        m_pending.append(copy);
        queued = true;
    }
    if (queued) {
        Q_EMIT filesArrived();
    }
}

QStringList IncomingFileService::takePendingFiles()
{
    return std::exchange(m_pending, {});
}

} // namespace wren
