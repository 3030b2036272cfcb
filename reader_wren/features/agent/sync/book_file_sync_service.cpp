/*
 * Copies book files to the cloud drive and back, naming them by the hash of their content. The
 * upload paths hash a local file, send it and then record hash and size in the sync state;
 * downloading and evicting start from that recorded hash. Hashing, reading and writing run on
 * workers, while the service's sets and maps carry no lock and must be used from one thread. The
 * service may be destroyed while a coroutine waits, so a QPointer is tested before its members are
 * touched again. A failed transfer ends as a log line, and as false where a bool is returned.
 */
#include "book_file_sync_service.h"

#include "sync_row.h"

#include "features/library/book_files.h"
#include "log/unified_log.h"

#include <QCoroFuture>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <filesystem>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace wren {

using morvik::OrderedJson;
using morvik::toStd;

namespace {

const QString kBookFileSyncTag = QStringLiteral("BookFileSync");
BookFileSyncService *g_bookFileSync = nullptr;

// Swallows whatever the logger throws: the catch blocks of the coroutines call this, and an
// exception leaving one of them would fail the whole task.
void logWarn(const QString &message)
{
    try {
        morvik::UnifiedLog::warn(kBookFileSyncTag, message);
    } catch (...) {
    }
}

// Must not throw, because it runs once the work is done: in download() the file is already in
// place, and an exception here would turn that success into false.
void logBehavior(const QString &operation, OrderedJson input)
{
    try {
        morvik::UnifiedLog::behavior(operation, morvik::BehaviorDetails{std::move(input), {}, {}, {}, {}});
    } catch (...) {
    }
}

// The drive path depends on content and format alone, so two books with the same bytes and format
// share one stored file.
QString remoteFile(const QString &hash, BookFormat format)
{
    return QStringLiteral("files/") + hash + QLatin1Char('.') + bookFormatName(format);
}

QString errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

// An empty file gives an empty array; nullopt is kept for a file that cannot be opened or read to
// its end.
std::optional<QByteArray> readWhole(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // readAll() returns what it got even when reading breaks off, so only the error state tells a
    // partial read from a whole file.
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    return bytes;
}

std::optional<QString> shaOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // The digest draws from the device itself, so the book is not held in memory as a whole; its
    // 32 bytes become 64 lower-case hex digits.
    QCryptographicHash digest(QCryptographicHash::Sha256);
    if (!digest.addData(&file)) {
        return std::nullopt;
    }
    return QString::fromLatin1(digest.result().toHex());
}

// Writes the downloaded bytes beside the book's file, on the disk before the
// hash is checked: a crash between the rename and the next write cannot leave
// a half file in the book's place.
std::optional<QString> writeDownload(const QString &temporary, const QByteArray &bytes)
{
    // A device that has only received records may not have the books folder yet.
    QDir().mkpath(QFileInfo(temporary).absolutePath());
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return QStringLiteral("cannot write ") + QFileInfo(temporary).fileName();
    }
    // flush() hands Qt's buffer to the system; without it the sync below would miss the bytes
    // still held in the process.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        return QStringLiteral("write failed: ") + file.errorString();
    }
#ifdef Q_OS_WIN
    const bool synced = _commit(file.handle()) == 0;
#else
    const bool synced = ::fsync(file.handle()) == 0;
#endif
    // Closed only after the sync, which needs the open handle.
    file.close();
    if (!synced) {
        return QStringLiteral("sync to disk failed");
    }
    return std::nullopt;
}

} // namespace

BookFileSyncService::BookFileSyncService(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
}

BookFileSyncService::~BookFileSyncService()
{
    // Clears the pointer only if it is still this service: when another was installed meanwhile,
    // destroying this one must leave that one in place.
    if (g_bookFileSync == this) {
        g_bookFileSync = nullptr;
    }
}

BookFileSyncService *BookFileSyncService::instance()
{
    return g_bookFileSync;
}

void BookFileSyncService::setInstance(BookFileSyncService *service)
{
    g_bookFileSync = service;
}

// Backup counts as on until a value is stored, so a fresh installation uploads.
bool BookFileSyncService::isEnabled() const
{
    return m_options.preferences->getBool(kEnabledKey).value_or(true);
}

// Only stores the switch. A sweep looks at it once, at its start, so one already running goes on
// after the switch is turned off.
QCoro::Task<> BookFileSyncService::setEnabled(bool enabled)
{
    co_await m_options.preferences->setBool(kEnabledKey, enabled);
}

std::optional<QString> BookFileSyncService::localFilePath(const Book &book) const
{
    return BookFiles::bookPath(m_options.dataDir, book.id, book.format);
}

// A missing or malformed hash gives nullopt, so callers may build a drive name from the result
// without checking it again. The table is read anew on each call, which shows a hash recorded a
// moment ago.
std::optional<QString> BookFileSyncService::recordedHash(const QString &bookId) const
{
    const SyncStateEntry *entry = nullptr;
    const SyncStateTable table = m_options.stateStore->readTable(SyncTable::books);
    entry = table.find(bookId);
    if (!entry || !entry->fileSha256 || !isSha256Hex(*entry->fileSha256)) {
        return std::nullopt;
    }
    return entry->fileSha256;
}

bool BookFileSyncService::hasCloudBackup(const QString &bookId) const
{
    return recordedHash(bookId).has_value();
}

// A total of zero or less means the length is unknown and gives nullopt. With 50 of 200 bytes
// received the result is 0.25; the casts keep integer division from making that 0, and the clamp
// holds 1.0 if more arrives than was announced.
std::optional<double> BookFileSyncService::downloadProgress(const QString &bookId) const
{
    const auto it = m_progress.constFind(bookId);
    if (it == m_progress.cend() || it->second <= 0) {
        return std::nullopt;
    }
    return std::clamp(double(it->first) / double(it->second), 0.0, 1.0);
}

// Static, with the path taken by value, so the hashing can finish even when the service that asked
// for it is gone.
QCoro::Task<std::optional<QString>> BookFileSyncService::computeSha(QString path)
{
    QFuture<std::optional<QString>> digest = QtConcurrent::run(shaOf, path);
    co_return co_await digest;
}

// Gives an empty lease when the credential is incomplete or the service has gone, which callers
// must test. Errors from the maker or from init() pass through to the caller's try block.
QCoro::Task<CloudBackendLease> BookFileSyncService::backend()
{
    QPointer<BookFileSyncService> self(this);
    // Copied before the wait, so that nothing has to be read from the options afterwards.
    const CloudBackendMaker factory = m_options.backendFactory;
    const std::optional<morvik::CloudCredential> credential = co_await completeCredential(m_options.credentialSource);
    // The maker may reach into the owners of a service that is gone by now.
    if (!self || !credential) {
        co_return CloudBackendLease{};
    }
    CloudBackendLease lease = leaseBackend(factory(*credential));
    co_await lease->init(*credential, cloudWorkDir(*credential));
    co_return lease;
}

void BookFileSyncService::bookChanged(const QString &bookId)
{
    if (m_options.onBookChanged) {
        m_options.onBookChanged(bookId);
    }
}

// Ending a download also drops its progress, so the next one for the same book does not start with
// the old share. The signal comes last, when listeners already see the new state.
void BookFileSyncService::setDownloading(const QString &bookId, bool on)
{
    if (on) {
        m_downloading.insert(bookId);
    } else {
        m_downloading.remove(bookId);
        m_progress.remove(bookId);
    }
    Q_EMIT downloadingChanged();
}

QCoro::Task<> BookFileSyncService::sweep()
{
    if (m_sweeping) {
        co_return;
    }
    m_sweeping = true;
    // The sweep runs detached and its service may be torn down while it waits:
    // after every wait it looks again and, once the service is gone, ends
    // without touching it or its stores. The backend is the sweep's own, so a
    // request still on the wire is never cut from under it.
    QPointer<BookFileSyncService> self(this);
    CloudBackendLease lease;
    try {
        if (isEnabled()) {
            lease = co_await backend();
        }
        if (self && lease) {
            QSet<QString> remote;
            // The drive is listed once for the whole sweep; the set is then kept up to date by
            // hand as files go up.
            const QList<morvik::CloudFile> listing = co_await lease->listFiles(QStringLiteral("files"));
            if (!self) {
                co_return;
            }
            for (const morvik::CloudFile &file : listing) {
                remote.insert(file.name);
            }
            const qint64 nowMs = m_options.stateStore->clock().nowMs();
            QList<Book> books;
            for (const OrderedJson &entry : m_options.storage->readRaw()) {
                // A record that cannot be parsed is left out, and the remaining books are still
                // backed up.
                try {
                    books.append(Book::fromJson(entry, nowMs));
                } catch (const std::exception &) {
                }
            }
            for (const Book &book : books) {
                if (!self) {
                    co_return;
                }
                const std::optional<QString> path = localFilePath(book);
                if (!path || !QFileInfo::exists(*path)) {
                    continue;
                }
                const qint64 size = QFileInfo(*path).size();
                if (size > kSizeLimit) {
                    logWarn(QStringLiteral("sweep skip %1: size=%2 exceeds limit=%3").arg(book.id).arg(size).arg(kSizeLimit));
                    continue;
                }
                // A recorded hash is reused, which spares reading and hashing the whole library on
                // every sweep.
                const std::optional<QString> known = recordedHash(book.id);
                std::optional<QString> hash = known;
                if (!hash) {
                    hash = co_await computeSha(*path);
                }
                if (!self) {
                    co_return;
                }
                if (!hash) {
                    continue;
                }
                // The listing of "files" is compared by bare name, so the folder prefix is added
                // only for the upload.
                const QString name = *hash + QLatin1Char('.') + bookFormatName(book.format);
                if (!remote.contains(name)) {
                    QFuture<std::optional<QByteArray>> read = QtConcurrent::run(readWhole, *path);
                    const std::optional<QByteArray> bytes = co_await read;
                    if (!self) {
                        co_return;
                    }
                    if (!bytes) {
                        throw std::runtime_error("cannot read the book file");
                    }
                    co_await lease->uploadBytes(*bytes, QStringLiteral("files/") + name);
                    if (!self) {
                        co_return;
                    }
                    // Lets a later book with the same content skip the upload. If A and B are
                    // equal and neither has a recorded hash, A is sent and recorded, then B finds
                    // the name here and is only recorded.
                    remote.insert(name);
                    // Recorded only after the upload has succeeded, since a recorded hash is what
                    // marks a book as backed up. If the process stops in between, the next sweep
                    // finds the name in the listing and only records it.
                    co_await m_options.stateStore->recordFileMeta(book.id, *hash, size);
                    if (!self) {
                        co_return;
                    }
                    bookChanged(book.id);
                    logBehavior(QStringLiteral("book_file_upload"),
                                OrderedJson{{"bookId", toStd(book.id)},
                                            {"sha", toStd(*hash)},
                                            {"source", "sweep"},
                                            {"format", toStd(bookFormatName(book.format))}});
                } else if (!known) {
                    // The drive already holds this content and only the hash is missing here. A
                    // book that is both listed and recorded gets neither a write nor a notice, so
                    // repeated sweeps do not send its record up again.
                    co_await m_options.stateStore->recordFileMeta(book.id, *hash, size);
                    if (!self) {
                        co_return;
                    }
                    bookChanged(book.id);
                }
            }
        }
    } catch (const std::exception &error) {
        logWarn(QStringLiteral("sweep failed: ") + errorText(error));
    }
    // Placed after the try block so that a failed sweep also frees the flag; the early returns
    // that pass it by happen only when the service no longer exists.
    if (self) {
        m_sweeping = false;
    }
}

// Unlike the sweep, hashes the file afresh and uploads without asking what the drive holds. The
// book is taken by value because the coroutine may outlive the caller's copy.
QCoro::Task<> BookFileSyncService::uploadBook(Book book)
{
    QPointer<BookFileSyncService> self(this);
    try {
        const std::optional<QString> path = localFilePath(book);
        if (!isEnabled() || !path || !QFileInfo::exists(*path)) {
            co_return;
        }
        const qint64 size = QFileInfo(*path).size();
        if (size > kSizeLimit) {
            logWarn(QStringLiteral("skip upload %1: size=%2 exceeds limit=%3").arg(book.id).arg(size).arg(kSizeLimit));
            co_return;
        }
        const std::optional<QString> hash = co_await computeSha(*path);
        if (!self || !hash) {
            co_return;
        }
        const CloudBackendLease lease = co_await backend();
        if (!self || !lease) {
            co_return;
        }
        QFuture<std::optional<QByteArray>> read = QtConcurrent::run(readWhole, *path);
        const std::optional<QByteArray> bytes = co_await read;
        if (!bytes) {
            throw std::runtime_error("cannot read the book file");
        }
        // Uses only the lease and local values, so the service is not tested until the state store
        // is needed below.
        co_await lease->uploadBytes(*bytes, remoteFile(*hash, book.format));
        if (!self) {
            co_return;
        }
        co_await m_options.stateStore->recordFileMeta(book.id, *hash, size);
        if (!self) {
            co_return;
        }
        bookChanged(book.id);
        logBehavior(QStringLiteral("book_file_upload"), OrderedJson{{"bookId", toStd(book.id)},
                                                                   {"sha", toStd(*hash)},
                                                                   {"bytes", size},
                                                                   {"format", toStd(bookFormatName(book.format))}});
    } catch (const std::exception &error) {
        logWarn(QStringLiteral("upload %1 failed: %2").arg(book.id, errorText(error)));
    }
}

// Checks in order of cost: a file already here needs neither hash nor drive, and without a
// recorded hash there is nothing to ask the drive for.
QCoro::Task<bool> BookFileSyncService::ensureLocalFile(Book book)
{
    const std::optional<QString> path = localFilePath(book);
    if (!path) {
        co_return false;
    }
    if (QFileInfo::exists(*path)) {
        co_return true;
    }
    const std::optional<QString> hash = recordedHash(book.id);
    if (!hash) {
        co_return false;
    }
    // Joins a download under way. The shared pointer is copied out of the map, because the first
    // caller removes the entry while this one waits.
    if (const auto running = m_flights.constFind(book.id); running != m_flights.cend()) {
        const std::shared_ptr<SharedOutcome<bool>> flight = *running;
        co_await flight->wait();
        co_return flight->value();
    }

    QPointer<BookFileSyncService> self(this);
    const QString id = book.id;
    const auto flight = std::make_shared<SharedOutcome<bool>>();
    // Entered before the first wait, so a second call for the same book cannot slip in and start
    // its own download.
    m_flights.insert(id, flight);
    setDownloading(id, true);
    QCoro::Task<bool> work = download(std::move(book), *hash, *path);
    co_await flight->take(std::move(work));
    if (self) {
        // The entry goes before release(), so a waiter that asks again afterwards does not join a
        // finished download.
        m_flights.remove(id);
        setDownloading(id, false);
    }
    // Outside the test for the service, so waiters get their outcome even when it was destroyed
    // during the transfer.
    flight->release();
    co_return flight->value();
}

QCoro::Task<bool> BookFileSyncService::download(Book book, QString hash, QString path)
{
    QPointer<BookFileSyncService> self(this);
    const QString id = book.id;
    // In the same folder as the target, so the later rename stays on one volume and needs no
    // copying.
    const QString temporary = path + QStringLiteral(".download");
    try {
        const CloudBackendLease lease = co_await backend();
        if (!lease) {
            co_return false;
        }
        // May be called after the service is gone, hence the guarded pointer and a copy of the id.
        morvik::CloudBackend::Progress progress = [self, id](qint64 received, qint64 total) {
            if (self) {
                self->m_progress.insert(id, {received, total});
                Q_EMIT self->downloadProgressChanged(id);
            }
        };
        auto transfer = lease->downloadFile(remoteFile(hash, book.format), std::move(progress));
        const QByteArray bytes = co_await std::move(transfer);
        QFuture<std::optional<QString>> write = QtConcurrent::run(writeDownload, temporary, bytes);
        if (const std::optional<QString> failure = co_await write) {
            throw std::runtime_error(failure->toStdString());
        }
        // Hashes the file as it lies on the disk, not the bytes in memory, so a fault in writing
        // is caught as well.
        const std::optional<QString> actual = co_await computeSha(temporary);
        // A file that could not be hashed gives nullopt, which is unequal to any hash and is
        // refused in the same way.
        if (actual != hash) {
            QFile::remove(temporary);
            logWarn(QStringLiteral("sha mismatch for ") + id);
            co_return false;
        }
        std::error_code renameError;
        // Replaces an existing target in one step. UTF-16 paths keep names outside the local code
        // page intact on Windows, and the error code becomes an exception so that the catch below
        // logs it.
        std::filesystem::rename(std::filesystem::path(temporary.toStdU16String()),
                                std::filesystem::path(path.toStdU16String()), renameError);
        if (renameError) {
            throw std::runtime_error("rename failed: " + renameError.message());
        }
        logBehavior(QStringLiteral("book_file_download"), OrderedJson{{"bookId", toStd(id)},
                                                                     {"sha", toStd(hash)},
                                                                     {"bytes", bytes.size()},
                                                                     {"format", toStd(bookFormatName(book.format))}});
        co_return true;
    } catch (const std::exception &error) {
        logWarn(QStringLiteral("download %1 failed: %2").arg(id, errorText(error)));
    }
    co_return false;
}

QCoro::Task<QHash<QString, BookFileAvailability>> BookFileSyncService::inspectAvailability(QList<Book> books) const
{
    // The sync state is read here; the files are looked at on a worker, so a
    // slow disk never holds up the shelf.
    struct Probe
    {
        QString id;
        std::optional<QString> path;
        bool backedUp = false;
    };
    std::vector<Probe> probes;
    for (const Book &book : books) {
        probes.push_back(Probe{book.id, localFilePath(book), hasCloudBackup(book.id)});
    }
    QFuture<QHash<QString, BookFileAvailability>> work = QtConcurrent::run([probes = std::move(probes)] {
        QHash<QString, BookFileAvailability> availability;
        for (const Probe &probe : probes) {
            // A local file wins over a backup. A book without a usable path counts as having no
            // file; cloudOnly rests on the recorded hash, as the drive is not asked here.
            if (probe.path && QFileInfo::exists(*probe.path)) {
                availability.insert(probe.id, BookFileAvailability::localReady);
            } else {
                availability.insert(probe.id, probe.backedUp ? BookFileAvailability::cloudOnly : BookFileAvailability::missing);
            }
        }
        return availability;
    });
    co_return co_await work;
}

// Leaves the sync state alone: the recorded hash stays, and ensureLocalFile() can fetch the file
// back with it.
QCoro::Task<bool> BookFileSyncService::evictLocalFile(Book book)
{
    const std::optional<QString> hash = recordedHash(book.id);
    const std::optional<QString> path = localFilePath(book);
    if (!hash || !path) {
        co_return false;
    }
    try {
        // The recorded hash alone is no proof: the copy must be on the drive
        // before the only local one goes.
        const CloudBackendLease lease = co_await backend();
        if (!lease) {
            co_return false;
        }
        const QString name = *hash + QLatin1Char('.') + bookFormatName(book.format);
        bool listed = false;
        const QList<morvik::CloudFile> listing = co_await lease->listFiles(QStringLiteral("files"));
        for (const morvik::CloudFile &file : listing) {
            listed = listed || file.name == name;
        }
        if (!listed) {
            logWarn(QStringLiteral("evict %1 refused: the drive has no %2").arg(book.id, name));
            co_return false;
        }
    } catch (const std::exception &error) {
        logWarn(QStringLiteral("evict %1 refused: %2").arg(book.id, errorText(error)));
        co_return false;
    }
    // A file that is already gone counts as evicted and leaves no log entry.
    if (QFileInfo::exists(*path)) {
        QFile::remove(*path);
        logBehavior(QStringLiteral("book_file_evict"),
                    OrderedJson{{"bookId", toStd(book.id)}, {"format", toStd(bookFormatName(book.format))}});
    }
    co_return true;
}

// Returns the number of records marked, and 0 once the done key is set. Both references must stay
// valid until the task ends, as they are used after each wait.
QCoro::Task<int> FileMetaRepublisher::runOnce(SyncStateStore &stateStore, morvik::Preferences &preferences)
{
    if (preferences.getString(kDoneKey) == QStringLiteral("1")) {
        co_return 0;
    }
    // A copy of the table, so marking records inside the loop does not disturb the ids being
    // walked.
    const SyncStateTable table = stateStore.readTable(SyncTable::books);
    int marked = 0;
    for (const QString &id : table.ids()) {
        const SyncStateEntry *entry = table.find(id);
        if (!entry->removed && entry->fileSha256 && !entry->fileSha256->isEmpty()
            && entry->status == SyncStateEntry::kSynced) {
            co_await stateStore.markLocalChange(SyncTable::books, id);
            ++marked;
        }
    }
    // Set only after the last record is marked: a run that breaks off leaves the key unset, and
    // the next one goes through the table again.
    co_await preferences.setString(kDoneKey, QStringLiteral("1"));
    logBehavior(QStringLiteral("cloud_sync_filemeta_republish"), OrderedJson{{"marked", marked}});
    co_return marked;
}

} // namespace wren
