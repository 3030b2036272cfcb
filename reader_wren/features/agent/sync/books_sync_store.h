#pragma once

#include "book_sync_codec.h"
#include "sync_state_store.h"

#include "cloud/engine/sync_record_store.h"
#include "features/library/books_storage.h"

#include <functional>

namespace wren {

// The library's book list as the books engine sees it: every readable book,
// then every deleted book this device still remembers as a tombstone. Pulled
// books replace their list entry whole; pulled deletions remove the book, its
// files, covers and highlights.
class BooksSyncStore final : public morvik::SyncRecordStore<BookSyncRow>
{
public:
    struct Options
    {
        // The app's data folder, holding "books" and "covers".
        QString dataDir;
        BooksStorage *storage = nullptr;
        SyncStateStore *stateStore = nullptr;
        // Turns the book's highlights into tombstones.
        std::function<QCoro::Task<>(QString bookId)> cascadeBookRemoval;
        // Told, without waiting, of each book a pulled record replaced.
        std::function<void(const Book &)> onRemoteBook;
    };

    explicit BooksSyncStore(Options options);

    QString booksDir() const { return m_options.dataDir + QStringLiteral("/books"); }
    const BookSyncCodec &codec() const { return m_codec; }

    QCoro::Task<std::vector<BookSyncRow>> getAllIncludingRemoved() override;
    QString idOf(const BookSyncRow &row) const override { return row.id; }
    std::optional<QString> etagOf(const BookSyncRow &row) const override { return row.etag; }
    QString syncStatusOf(const BookSyncRow &row) const override { return row.syncStatus; }
    QString updatedAtOf(const BookSyncRow &row) const override { return row.updatedAt; }
    qint64 revisionOf(const BookSyncRow &row) const override { return row.revision; }
    bool isRemovedOf(const BookSyncRow &row) const override { return row.removed; }

    QCoro::Task<> persistRemote(BookSyncRow row) override;
    QCoro::Task<BookSyncRow> prevailOver(BookSyncRow row, QString remoteUpdatedAt) override;
    QCoro::Task<> markLocalRemoved(QString id) override;
    QCoro::Task<> markSynced(QString id, std::optional<QString> etag, qint64 uploadedRevision) override;
    QCoro::Task<> clearSyncState() override;

private:
    // The book's entry in `list`, read as a book; nullopt when missing or unreadable.
    std::optional<Book> localBook(const RawBookList &list, const QString &id) const;
    // The alive wire image of the book in `list`; nullopt when it cannot be made.
    std::optional<morvik::OrderedJson> snapshotWire(const RawBookList &list, const QString &id) const;
    // Deletes the book's files and covers; failures are ignored.
    void removeFiles(const QString &id) const;
    QCoro::Task<> removeFromList(QString id);

    Options m_options;
    BookSyncCodec m_codec;
};

} // namespace wren
