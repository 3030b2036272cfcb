#pragma once

#include "cloud_backend_factory.h"
#include "shared_outcome.h"
#include "sync_state_store.h"

#include "features/library/books_storage.h"
#include "features/library/models/book.h"
#include "features/library/models/book_file_availability.h"

#include "platform/preferences.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

namespace wren {

// Backs book files up on the cloud drive by content: a book's file is stored
// once as "files/<SHA-256>.<format>" and the book's sync state carries the
// hash and size, which the book record takes to other devices. A device with
// the record but not the file downloads it when the book is opened, checks
// the hash before the file takes its place, and may evict it again to save
// room. Uploads follow the backup switch; downloads happen whatever it says.
class BookFileSyncService : public QObject
{
    Q_OBJECT
public:
    // A file longer than this is not backed up; one of exactly this size is.
    static constexpr qint64 kSizeLimit = 104857600;
    static inline const QString kEnabledKey = QStringLiteral("reader_wren.cloudsync.sync_book_files");


    struct Options
    {
        // The app's data folder: book files are "<dataDir>/books/<id>.<format>".
        QString dataDir;
        BooksStorage *storage = nullptr;
        SyncStateStore *stateStore = nullptr;
        morvik::Preferences *preferences = nullptr;
        // The kit's credential.
        CloudCredentialSource credentialSource;
        CloudBackendMaker backendFactory = createCloudBackend;
        // Told after a file hash was recorded: the book record must go up again.
        std::function<void(const QString &bookId)> onBookChanged;
    };

    explicit BookFileSyncService(Options options, QObject *parent = nullptr);
    ~BookFileSyncService() override;

    // The process's one service, installed at start-up.
    static BookFileSyncService *instance();
    static void setInstance(BookFileSyncService *service);

    void setOnBookChanged(std::function<void(const QString &bookId)> slot) { m_options.onBookChanged = std::move(slot); }

    bool isEnabled() const;
    QCoro::Task<> setEnabled(bool enabled);

    // Uploads every local book file the drive lacks and learns the hashes of
    // the others; one sweep at a time, a second call returns at once.
    QCoro::Task<> sweep();
    // Backs one book's file up (after an import).
    QCoro::Task<> uploadBook(Book book);
    // Makes sure the book's file is here, downloading it when needed. Two calls
    // for one book share one download.
    QCoro::Task<bool> ensureLocalFile(Book book);
    QHash<QString, BookFileAvailability> inspectAvailability(const QList<Book> &books) const;
    // Deletes the local file of a book whose backup the drive lists; false
    // (and the file kept) when there is no complete credential, no recorded
    // hash, or the drive does not list the file.
    QCoro::Task<bool> evictLocalFile(Book book);
    bool hasCloudBackup(const QString &bookId) const;

    // Books whose file is being downloaded.
    QSet<QString> downloading() const { return m_downloading; }
    // The share of the download of `bookId` that arrived, 0..1; nullopt when
    // nothing is known.
    std::optional<double> downloadProgress(const QString &bookId) const;
    bool isSweeping() const { return m_sweeping; }

    // The path of the book's local file; nullopt for an id that is no file name.
    std::optional<QString> localFilePath(const Book &book) const;
    // Lower-case hex SHA-256 of a file, read in chunks off the UI thread;
    // nullopt when it cannot be read.
    static QCoro::Task<std::optional<QString>> computeSha(QString path);

Q_SIGNALS:
    void downloadingChanged();
    void downloadProgressChanged(const QString &bookId);

private:
    QCoro::Task<CloudBackendLease> backend();
    // The recorded, well-formed hash of a book's backup.
    std::optional<QString> recordedHash(const QString &bookId) const;
    QCoro::Task<bool> download(Book book, QString hash, QString path);
    void setDownloading(const QString &bookId, bool on);
    void bookChanged(const QString &bookId);

    Options m_options;
    bool m_sweeping = false;
    QSet<QString> m_downloading;
    QHash<QString, std::pair<qint64, qint64>> m_progress;
    QHash<QString, std::shared_ptr<SharedOutcome<bool>>> m_flights;
};

// Makes every synced book record with a known file hash go up once more, so
// that its record carries the file; once per installation.
class FileMetaRepublisher
{
public:
    static inline const QString kDoneKey = QStringLiteral("reader_wren.cloudsync.filemeta_republish_v1");

    static QCoro::Task<int> runOnce(SyncStateStore &stateStore, morvik::Preferences &preferences);
};

} // namespace wren
