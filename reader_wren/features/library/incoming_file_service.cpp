/*
 * Turns command-line arguments into private copies of the files they name and queues those copies
 * for pickup. receive() filters the arguments and adds one batch to the waiting list; a single
 * copyWaiting() coroutine works through the batches, running each copy on a worker thread and
 * resuming to record its outcome. Progress travels from the worker back to the application's
 * thread before it touches the service. Finished copies collect in the pending list, filesArrived
 * announces them batch by batch, and takePendingFiles() hands them over. A stop flag shared with
 * the worker lets the destructor end a copy that is still running.
 */
#include "incoming_file_service.h"

#include "log/unified_log.h"
#include "utils/detached_task.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <functional>
#include <utility>

namespace wren {

namespace {

const QString kIncomingFilesTag = QStringLiteral("IncomingFiles");
constexpr qint64 kChunkBytes = 1024 * 1024;
// A long copy reports about this many times.
constexpr qint64 kReports = 20;

// A "file://" URL or a path; empty for anything else (a "reader:" link, an option).
QString localPathOf(const QString &argument)
{
    if (argument.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        return QUrl(argument).toLocalFile();
    }
    // A leading "-" marks an option, so a file whose relative path begins with "-" is ignored
    // unless it is given as "./-name".
    if (argument.isEmpty() || argument.startsWith(QLatin1Char('-')) || argument.contains(QLatin1String("://"))) {
        return {};
    }
    return argument;
}

struct CopyOutcome
{
    QString copy;
    // Why there is no copy; empty when there is one, or when the copy was stopped.
    QString problem;
};

// Runs on a worker: copies `source` into a folder of its own in `tempRoot`
// (which keeps the real file name, which decides the format check), chunk by
// chunk, telling `report` the share done. Stops, removing what it wrote,
// when `stop` is set.
CopyOutcome copyIntoTemp(const QString &tempRoot, const QString &source, const std::shared_ptr<std::atomic<bool>> &stop,
                         const std::function<void(int percent)> &report)
{
    const QFileInfo info(source);
    // The folder deletes itself with its contents when this object goes out of scope, so every
    // early return below cleans up without further code.
    QTemporaryDir folder(QDir(tempRoot).filePath(QStringLiteral("incoming-XXXXXX")));
    if (!folder.isValid()) {
        return {{}, folder.errorString()};
    }
    QFile in(info.absoluteFilePath());
    QFile out(folder.filePath(info.fileName()));
    if (!in.open(QIODevice::ReadOnly)) {
        return {{}, in.errorString()};
    }
    if (!out.open(QIODevice::WriteOnly)) {
        return {{}, out.errorString()};
    }
    // At least 1, so an empty file cannot cause a division by zero. The chunk is a twentieth of
    // the size but not below 1 MiB: a 100 MiB file is read in 5 MiB steps, an 8 MiB file in eight
    // steps of 1 MiB.
    const qint64 total = std::max<qint64>(in.size(), 1);
    const qint64 chunk = std::max(kChunkBytes, total / kReports);
    qint64 done = 0;
    while (!in.atEnd()) {
        if (stop->load()) {
            return {};
        }
        const QByteArray bytes = in.read(chunk);
        if (bytes.isEmpty() && in.error() != QFileDevice::NoError) {
            return {{}, in.errorString()};
        }
        if (out.write(bytes) != bytes.size()) {
            return {{}, out.errorString()};
        }
        done += bytes.size();
        // Capped at 100 because the source may grow while it is being read, which would carry the
        // share past the size measured at the start.
        report(int(std::min<qint64>(100, done * 100 / total)));
    }
    // Writes are buffered, so a full disk may show only here. Flushing before the copy is reported
    // keeps a truncated file from passing as a good one.
    if (!out.flush()) {
        return {{}, out.errorString()};
    }
    out.close();
    // Reached only after a complete copy. From here on the folder outlives this function, and
    // whoever takes the copy has to delete it.
    folder.setAutoRemove(false);
    return {out.fileName(), {}};
}

} // namespace

IncomingFileService::IncomingFileService(morvik::DataFolders folders, Notify notify, QObject *parent)
    : QObject(parent)
    , m_folders(std::move(folders))
    , m_notify(std::move(notify))
{
}

IncomingFileService::~IncomingFileService()
{
    // Does not wait for the worker. The flag is shared, so the worker can still read it after the
    // service is gone, and it stops before its next chunk.
    m_stop->store(true);
}

void IncomingFileService::receive(const QStringList &arguments)
{
    QStringList sources;
    for (const QString &argument : arguments) {
        const QString path = localPathOf(argument);
        if (!path.isEmpty() && QFileInfo(path).isFile()) {
            sources.append(path);
        }
    }
    if (sources.isEmpty()) {
        return;
    }
    m_waiting.append(sources);
    // At most one coroutine runs at a time; a batch added meanwhile is picked up by its loop. The
    // flag is set before the start because the coroutine may run at once, up to its first
    // suspension.
    if (!m_copying) {
        m_copying = true;
        morvik::runDetached(copyWaiting(), kIncomingFilesTag);
    }
}

QCoro::Task<> IncomingFileService::copyWaiting()
{
    // The coroutine can outlive the service, so this guard must be checked after each await before
    // any member is touched.
    QPointer<IncomingFileService> self(this);
    while (!m_waiting.isEmpty()) {
        const QStringList batch = m_waiting.takeFirst();
        if (!m_folders.ensureTemp()) {
            morvik::UnifiedLog::warn(kIncomingFilesTag, QStringLiteral("no temp folder for an incoming file"));
            continue;
        }
        QStringList copies;
        for (const QString &source : batch) {
            const QString name = QFileInfo(source).fileName();
            const qint64 size = QFileInfo(source).size();
            // Hops to the UI thread, where it is dropped once this service is gone.
            const std::function<void(int)> report = [self, name, size](int percent) {
                QMetaObject::invokeMethod(QCoreApplication::instance(), [self, name, size, percent] {
                    if (self) {
                        self->showProgress(name, size, percent);
                    }
                });
            };
            QFuture<CopyOutcome> copying = QtConcurrent::run(copyIntoTemp, m_folders.temp(), source, m_stop, report);
            const CopyOutcome outcome = co_await copying;
            if (!self) {
                co_return;
            }
            // Destroying the owner ends the progress message of this file, so the next file or the
            // failure message starts without it.
            m_progressNotice.reset();
            if (!outcome.copy.isEmpty()) {
                copies.append(outcome.copy);
                continue;
            }
            morvik::UnifiedLog::warn(kIncomingFilesTag, QStringLiteral("incoming file not copied: %1: %2").arg(name, outcome.problem));
            if (m_notify) {
                m_notify({QStringLiteral("无法打开《%1》：复制到临时文件夹失败").arg(name)});
            }
        }
        // A batch with some failures still announces the copies that succeeded; one with no copies
        // at all emits nothing.
        if (!copies.isEmpty()) {
            m_pending.append(copies);
            Q_EMIT filesArrived();
        }
    }
    m_copying = false;
}

void IncomingFileService::showProgress(const QString &fileName, qint64 size, int percent)
{
    Q_EMIT copyProgress(fileName, percent);
    if (!m_notify || size < kProgressFromBytes || percent >= 100) {
        return;
    }
    if (!m_progressNotice) {
        m_progressNotice = std::make_unique<QObject>();
    }
    morvik::SnackBar notice;
    notice.text = QStringLiteral("正在复制《%1》… %2%").arg(fileName).arg(percent);
    // Long enough that the message does not time out between two reports; it is the owner's
    // destruction that ends it. Each report passes the same owner while one file is copied.
    notice.duration = std::chrono::minutes(10);
    notice.owner = m_progressNotice.get();
    m_notify(std::move(notice));
}

QStringList IncomingFileService::takePendingFiles()
{
    return std::exchange(m_pending, {});
}

} // namespace wren
