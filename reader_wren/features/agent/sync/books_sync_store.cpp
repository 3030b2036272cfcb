#include "books_sync_store.h"

#include "sync_time.h"

#include "features/library/book_files.h"
#include "log/unified_log.h"
#include "utils/detached_task.h"
#include "utils/path_guard.h"

#include <QFile>
#include <QSet>

namespace wren {

using morvik::OrderedJson;

namespace {

OrderedJson bookIdOnly(const QString &id)
{
    return OrderedJson{{"id", morvik::toStd(id)}};
}

QString idTextOf(const OrderedJson &entry)
{
    const auto it = entry.find("id");
    if (it == entry.end() || it->is_null()) {
        return {};
    }
    return it->is_string() ? morvik::toQString(it->get<std::string>()) : morvik::toQString(it->dump());
}

} // namespace

BooksSyncStore::BooksSyncStore(Options options)
    : m_options(std::move(options))
    , m_codec(booksDir())
{
}

QCoro::Task<std::vector<BookSyncRow>> BooksSyncStore::getAllIncludingRemoved()
{
    const SyncStateTable table = m_options.stateStore->readTable(SyncTable::books);
    const RawBookList raw = m_options.storage->readRaw();
    const qint64 nowMs = m_options.stateStore->clock().nowMs();
    std::vector<BookSyncRow> rows;
    QSet<QString> listed;
    for (const OrderedJson &entry : raw) {
        std::optional<Book> book;
        try {
            book = Book::fromJson(entry, nowMs);
        } catch (const std::exception &) {
        }
        if (!book || !isSafeRecordId(book->id)) {
            continue;
        }
        const QString id = book->id;
        const SyncStateEntry *state = table.find(id);
        const QString addedAt = syncTimeTextFromMs(book->addedAt.toMSecsSinceEpoch());
        BookSyncRow row = localSyncRow(id, std::move(*book), state, addedAt);
        if (state) {
            row.meta = {state->fileSha256, state->fileSize};
        }
        listed.insert(id);
        rows.push_back(std::move(row));
    }
    for (const QString &id : table.ids()) {
        const SyncStateEntry *state = table.find(id);
        if (!state->removed || listed.contains(id) || !isSafeRecordId(id)) {
            continue;
        }
        // A tombstone goes up as its id, time and revision; a wire image that
        // no longer decodes must not stop every later pass.
        std::optional<BookSyncRow> decoded;
        try {
            decoded = m_codec.decode(state->wire ? *state->wire : bookIdOnly(id), std::nullopt);
        } catch (const std::exception &) {
        }
        BookSyncRow row = rememberedSyncRow(id, decoded ? decoded->record : m_codec.placeholder(id), *state);
        rows.push_back(std::move(row));
    }
    co_return rows;
}

std::optional<Book> BooksSyncStore::localBook(const QString &id) const
{
    const qint64 nowMs = m_options.stateStore->clock().nowMs();
    for (const OrderedJson &entry : m_options.storage->readRaw()) {
        if (idTextOf(entry) != id) {
            continue;
        }
        try {
            return Book::fromJson(entry, nowMs);
        } catch (const std::exception &) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<OrderedJson> BooksSyncStore::snapshotWire(const QString &id) const
{
    try {
        std::optional<Book> book = localBook(id);
        if (!book) {
            return std::nullopt;
        }
        BookSyncRow row;
        row.id = id;
        row.record = std::move(*book);
        row.syncStatus = SyncStateEntry::kSynced;
        return m_codec.encode(row);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

void BooksSyncStore::removeFiles(const QString &id) const
{
    const QStringList candidates{QStringLiteral("books/") + id + QStringLiteral(".epub"),
                                 QStringLiteral("books/") + id + QStringLiteral(".pdf"),
                                 QStringLiteral("covers/") + id + QStringLiteral(".jpg"),
                                 QStringLiteral("covers/") + id + QStringLiteral(".png")};
    for (const QString &relative : candidates) {
        const qsizetype slash = relative.indexOf(QLatin1Char('/'));
        const std::optional<QString> path = morvik::PathGuard::resolveInside(
            m_options.dataDir + QLatin1Char('/') + relative.left(slash), relative.mid(slash + 1));
        if (path && QFile::exists(*path)) {
            QFile::remove(*path);
        }
    }
}

QCoro::Task<> BooksSyncStore::removeFromList(QString id)
{
    // Lambdas are never made inside a co_await expression: GCC 12 destroys
    // such temporaries twice.
    auto removal = m_options.storage->mutateRaw([id](RawBookList list) {
        std::erase_if(list, [&](const OrderedJson &entry) { return idTextOf(entry) == id; });
        return list;
    });
    co_await std::move(removal);
}

QCoro::Task<> BooksSyncStore::persistRemote(BookSyncRow row)
{
    const QString id = row.id;
    // The engine pulls only records that had no local change when the pass
    // read them; one made since (an edit or a deletion) wins and goes up with
    // the next pass.
    const SyncStateTable table = m_options.stateStore->readTable(SyncTable::books);
    const SyncStateEntry *current = table.find(id);
    if (current && current->isPending() && (current->removed || localBook(id))) {
        co_return;
    }
    if (row.removed) {
        co_await m_options.cascadeBookRemoval(id);
        removeFiles(id);
        co_await removeFromList(id);
        co_await m_options.stateStore->markRemoteRemoved(SyncTable::books, id, row.etag, row.revision, row.updatedAt);
        co_return;
    }

    Book book = row.record;
    const QString dataDir = m_options.dataDir;
    auto replacement = m_options.storage->mutateRaw([&book, id, dataDir](RawBookList list) {
        // The cover is made on this device from the book file and never
        // travels: a cover that is here stays with the book.
        for (const OrderedJson &entry : list) {
            if (idTextOf(entry) != id) {
                continue;
            }
            const auto cover = entry.find("coverPath");
            if (cover != entry.end() && cover->is_string()) {
                const QString path = morvik::toQString(cover->get<std::string>());
                if (BookFiles::isManagedPath(dataDir, path) && QFile::exists(path)) {
                    book.coverPath = path;
                }
            }
        }
        std::erase_if(list, [&](const OrderedJson &entry) { return idTextOf(entry) == id; });
        list.push_back(book.toJson());
        return list;
    });
    co_await std::move(replacement);
    co_await m_options.stateStore->markSynced(SyncTable::books, id, row.etag, row.revision, row.updatedAt);
    if (row.meta.fileSha256 || row.meta.fileSize) {
        co_await m_options.stateStore->recordFileMeta(id, row.meta.fileSha256, row.meta.fileSize);
    }
    if (m_options.onRemoteBook) {
        m_options.onRemoteBook(book);
    }
}

QCoro::Task<> BooksSyncStore::markLocalRemoved(QString id)
{
    const std::optional<OrderedJson> wire = snapshotWire(id);
    co_await m_options.cascadeBookRemoval(id);
    removeFiles(id);
    co_await removeFromList(id);
    OrderedJson tombstone = wire ? *wire : bookIdOnly(id);
    co_await m_options.stateStore->recordTombstone(SyncTable::books, id, std::move(tombstone));
}

QCoro::Task<> BooksSyncStore::markSynced(QString id, std::optional<QString> etag, qint64 uploadedRevision)
{
    co_await m_options.stateStore->markUploaded(SyncTable::books, id, etag, uploadedRevision);
}

QCoro::Task<> BooksSyncStore::clearSyncState()
{
    co_await m_options.stateStore->clearSyncState(SyncTable::books);
}

} // namespace wren
