/*
 * Answers named method calls for picking a folder, scanning it for EPUB and PDF files and copying
 * a chosen one into the temp folder. invokeMethod() dispatches on the name; a scan walks the
 * folder on a worker thread, then records the paths it found. copyToCache accepts only paths
 * recorded this way, so a scan has to come before a copy. The shared state holds these paths, the
 * last picked folder and the cancel flag, and running calls keep it alive on their own.
 */
#include "local_book_scanner_channel.h"

#include "book_intake_error.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QCollator>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QVariantList>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>

namespace wren {

struct LocalBookScannerChannel::State
{
    morvik::DataFolders folders;
    QString allStorageRoot;
    std::optional<QString> lastFolder;
    // Files the scans reported; only these may be copied.
    QSet<QString> known;
    // Held by its own shared pointer because the worker polls it from another thread while
    // cancelScan sets it.
    std::shared_ptr<std::atomic_bool> cancelled = std::make_shared<std::atomic_bool>(false);
};

namespace {

QVariantMap folderReply(const QString &path)
{
    return {{QStringLiteral("key"), path}, {QStringLiteral("name"), QDir(path).dirName()}};
}

bool isBookName(const QString &name)
{
    return name.endsWith(QLatin1String(".epub"), Qt::CaseInsensitive)
        || name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
}

QVariantList walk(const QString &root, std::shared_ptr<std::atomic_bool> cancelled)
{
    QVariantList found;
    // Linked directories are not entered, since the flag for following links is not given. This
    // keeps a link to a parent folder from sending the walk round in circles.
    QDirIterator it(root, QDir::Files | QDir::Readable | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    // Cancelling or reaching kMaxFiles ends the walk early but still returns what was found so
    // far, sorted like a full result. The limit counts accepted books, not the files looked at.
    while (it.hasNext() && !cancelled->load() && found.size() < LocalBookScannerChannel::kMaxFiles) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (!info.isFile() || info.isSymLink() || !isBookName(info.fileName())) {
            continue;
        }
        found.append(QVariantMap{{QStringLiteral("name"), info.fileName()},
                                 {QStringLiteral("size"), info.size()},
                                 {QStringLiteral("uri"), info.absoluteFilePath()},
                                 {QStringLiteral("dir"), info.absolutePath()}});
    }
    // As a file manager lists them: folder by folder, names with their numbers
    // by value, Chinese names by their reading, whatever the process's locale.
    QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const auto key = [](const QVariant &file, const char *field) { return file.toMap().value(QLatin1String(field)).toString(); };
    // The folder decides first and the name only breaks ties. In numeric mode "Vol 2" comes before
    // "Vol 10", which a plain text comparison would reverse.
    std::stable_sort(found.begin(), found.end(), [&](const QVariant &a, const QVariant &b) {
        const int folders = collator.compare(key(a, "dir"), key(b, "dir"));
        return folders != 0 ? folders < 0 : collator.compare(key(a, "name"), key(b, "name")) < 0;
    });
    return found;
}

} // namespace

LocalBookScannerChannel::LocalBookScannerChannel(FolderPicker *picker, morvik::DataFolders folders, QString allStorageRoot)
    : m_picker(picker)
    , m_state(std::make_shared<State>())
{
    m_state->folders = std::move(folders);
    m_state->allStorageRoot = std::move(allStorageRoot);
}

QCoro::Task<QVariant> LocalBookScannerChannel::scan(std::shared_ptr<State> state, QString root)
{
    if (!QFileInfo(root).isDir()) {
        throw BookIntakeError(QStringLiteral("文件夹不存在或无法读取"));
    }
    // Cleared before the worker starts; otherwise an earlier cancelScan would end this walk before
    // its first file.
    state->cancelled->store(false);
    QFuture<QVariantList> work = QtConcurrent::run(walk, root, state->cancelled);
    const QVariantList found = co_await work;
    // Paths are added and none are removed, so results of earlier scans can still be copied. This
    // runs after the await, not inside the worker, which never touches the set.
    for (const QVariant &file : found) {
        state->known.insert(file.toMap().value(QStringLiteral("uri")).toString());
    }
    co_return found;
}

QVariant LocalBookScannerChannel::copyToCache(const State &state, const QString &uri)
{
    // The path must equal a reported "uri" exactly. The file is checked again because it may have
    // been deleted or moved since the scan.
    if (!state.known.contains(uri) || !QFileInfo(uri).isFile()) {
        throw BookIntakeError(QStringLiteral("文件不在扫描结果中或已不存在"));
    }
    if (!state.folders.ensureTemp()) {
        throw BookIntakeError(QStringLiteral("无法创建临时文件夹"));
    }
    // One folder per copy, so two books of the same name never meet.
    QTemporaryDir folder(QDir(state.folders.temp()).filePath(QStringLiteral("scan-XXXXXX")));
    if (!folder.isValid()) {
        throw BookIntakeError(QStringLiteral("无法创建临时文件夹"));
    }
    // Turned off before the copy because the folder must outlive this function. The failure branch
    // below therefore has to remove the folder itself.
    folder.setAutoRemove(false);
    const QString target = folder.filePath(QFileInfo(uri).fileName());
    QFile source(uri);
    if (!source.copy(target)) {
        QDir(folder.path()).removeRecursively();
        throw BookIntakeError(QStringLiteral("复制文件失败：%1").arg(source.errorString()));
    }
    return target;
}

QCoro::Task<QVariant> LocalBookScannerChannel::invokeMethod(QString method, QVariantMap arguments)
{
    // A local share of the state, so a call suspended on the picker or a scan can finish even if
    // the channel is destroyed meanwhile.
    const std::shared_ptr<State> state = m_state;
    // Without a picker this condition fails and the call ends at the bottom as an unknown method.
    if (method == QLatin1String("pickFolder") && m_picker) {
        const std::optional<QString> path = co_await m_picker->pickFolder();
        // A dismissed picker answers with a null value and leaves the previously picked folder in
        // place.
        if (!path) {
            co_return QVariant();
        }
        state->lastFolder = QFileInfo(*path).absoluteFilePath();
        co_return folderReply(*state->lastFolder);
    }
    if (method == QLatin1String("lastFolder")) {
        // The folder may have been removed or unmounted since it was picked, in which case the
        // answer is null, as if none had been chosen.
        if (state->lastFolder && QFileInfo(*state->lastFolder).isDir()) {
            co_return folderReply(*state->lastFolder);
        }
        co_return QVariant();
    }
    if (method == QLatin1String("scanFolder")) {
        co_return co_await scan(state, arguments.value(QStringLiteral("key")).toString());
    }
    if (method == QLatin1String("scanAllStorage")) {
        co_return co_await scan(state, state->allStorageRoot);
    }
    if (method == QLatin1String("copyToCache")) {
        co_return copyToCache(*state, arguments.value(QStringLiteral("uri")).toString());
    }
    if (method == QLatin1String("cancelScan")) {
        // Only raises the flag and returns at once. The scan itself replies through its own call,
        // with the books found up to then.
        state->cancelled->store(true);
        co_return QVariant();
    }
    throw MissingPluginError(method);
}

} // namespace wren
