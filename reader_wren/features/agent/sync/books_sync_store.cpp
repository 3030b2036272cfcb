/*
 * Joins the library's raw book list with the sync table of the state store into rows for the sync
 * engine, and carries the engine's results back into both. Local state goes out through
 * getAllIncludingRemoved(). A pulled row comes in through persistRemote(), which chooses between
 * local and remote inside one mutateRaw() step and records the outcome only after that step is
 * done. A local deletion goes through markLocalRemoved(), whose stored wire image later becomes a
 * tombstone row. List entries are matched on their raw JSON id, so one that cannot be read as a
 * book can still be replaced or removed.
 */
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

// A missing or null id gives an empty string, and an id that is not a string is compared by its
// JSON text, so the number 42 matches "42".
QString idTextOf(const OrderedJson &entry)
{
    const auto it = entry.find("id");
    if (it == entry.end() || it->is_null()) {
        return {};
    }
    return it->is_string() ? morvik::toQString(it->get<std::string>()) : morvik::toQString(it->dump());
}

} // namespace

// m_codec is built from booksDir(), which reads m_options, so m_options has to stay declared
// before m_codec in the class.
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
        // An entry that fails to parse leaves `book` empty and is skipped below, so one bad entry
        // does not stop the pass.
        try {
            book = Book::fromJson(entry, nowMs);
        } catch (const std::exception &) {
        }
        if (!book || !isSafeRecordId(book->id)) {
            continue;
        }
        const QString id = book->id;
        const SyncStateEntry *state = table.find(id);
        // The id and the added time are taken out before the book is moved into the row.
        const QString addedAt = syncTimeTextFromMs(book->addedAt.toMSecsSinceEpoch());
        BookSyncRow row = localSyncRow(id, std::move(*book), state, addedAt);
        if (state) {
            row.meta = {state->fileSha256, state->fileSize};
        }
        // Remembered so that the second loop gives no tombstone for a book that is in the list
        // again.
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
            // The stored image is decoded first; without one, the id alone is decoded. If that
            // throws or gives nothing, the placeholder stands in, and the row still takes its sync
            // data from the state entry.
            decoded = m_codec.decode(state->wire ? *state->wire : bookIdOnly(id), std::nullopt);
        } catch (const std::exception &) {
        }
        BookSyncRow row = rememberedSyncRow(id, decoded ? decoded->record : m_codec.placeholder(id), *state);
        rows.push_back(std::move(row));
    }
    co_return rows;
}

// The first entry with this id decides: if it is unreadable the answer is nullopt, and later
// entries are not tried.
std::optional<Book> BooksSyncStore::localBook(const RawBookList &list, const QString &id) const
{
    const qint64 nowMs = m_options.stateStore->clock().nowMs();
    for (const OrderedJson &entry : list) {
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

// Only the id, the record and the status are set; the other fields of the row keep their defaults.
// Encoding failures become nullopt, so a deletion can go on without an image.
std::optional<OrderedJson> BooksSyncStore::snapshotWire(const RawBookList &list, const QString &id) const
{
    try {
        std::optional<Book> book = localBook(list, id);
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

// Each candidate is split at its slash, so that the name is resolved against its own folder: for
// id "42", "books/42.pdf" becomes the folder "books" under dataDir and the name "42.pdf". A name
// that does not resolve inside that folder is skipped. Both book formats and both cover types are
// tried, since the id does not tell which exist.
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
    SyncStateStore &state = *m_options.stateStore;
    const SyncStateStore::PulledVersion version{row.etag, row.revision, row.updatedAt};
    // Decided and applied in one step of the book list's chain: the data
    // layer tells the sync state of a change inside the step that makes it,
    // so a local change (an edit or a deletion) made before this step is
    // pending here and wins, and one made after it finds the remote version
    // and goes up stamped after it.
    bool applied = false;
    quint64 checked = 0;
    Book book = row.record;
    const QString dataDir = m_options.dataDir;
    const bool removal = row.removed;
    // The step writes `applied`, `checked` and `book` by reference. They live in this coroutine's
    // frame, which stays in place while the step is awaited.
    auto step = m_options.storage->mutateRaw([&, id, dataDir, removal](RawBookList list) {
        const SyncStateTable table = state.readTable(SyncTable::books);
        const SyncStateEntry *current = table.find(id);
        // A pending deletion wins outright, but a pending edit wins only while the book can still
        // be read from the list. If its entry is missing or unreadable there is nothing local to
        // keep, and the remote version is taken.
        if (current && current->isPending() && (current->removed || localBook(list, id))) {
            return list;
        }
        // Read in the same step as the decision, so that recordPulled() gets the change count the
        // decision was based on, not one that has moved on since.
        checked = state.localChanges(SyncTable::books, id);
        applied = true;
        if (removal) {
            std::erase_if(list, [&](const OrderedJson &entry) { return idTextOf(entry) == id; });
            return list;
        }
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
        // Erasing all entries with this id before appending leaves exactly one, even if the list
        // held duplicates; the book moves to the end of the list.
        std::erase_if(list, [&](const OrderedJson &entry) { return idTextOf(entry) == id; });
        list.push_back(book.toJson());
        return list;
    });
    co_await std::move(step);
    // The local change won: files, sync state and listeners are left as they are.
    if (!applied) {
        co_return;
    }
    if (removal) {
        // The outcome is recorded last, so if the cascade throws, the deletion is not yet noted as
        // pulled.
        co_await m_options.cascadeBookRemoval(id);
        removeFiles(id);
        co_await state.recordPulled(SyncTable::books, id, checked, SyncStateStore::PullOutcome::removed, version);
        co_return;
    }
    co_await state.recordPulled(SyncTable::books, id, checked, SyncStateStore::PullOutcome::synced, version);
    if (row.meta.fileSha256 || row.meta.fileSize) {
        co_await state.recordFileMeta(id, row.meta.fileSha256, row.meta.fileSize);
    }
    if (m_options.onRemoteBook) {
        // Hands over `book` and not row.record, because only `book` has the kept cover path.
        m_options.onRemoteBook(book);
    }
}

QCoro::Task<> BooksSyncStore::markLocalRemoved(QString id)
{
    // Taken before anything is deleted, since the image is made from the list entry that
    // removeFromList() erases.
    const std::optional<OrderedJson> wire = snapshotWire(m_options.storage->readRaw(), id);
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

// Not a coroutine itself: it passes on the task of prevailingRow(), with the row moved into it.
QCoro::Task<BookSyncRow> BooksSyncStore::prevailOver(BookSyncRow row, QString remoteUpdatedAt)
{
    return prevailingRow(*m_options.stateStore, SyncTable::books, std::move(row), std::move(remoteUpdatedAt));
}

QCoro::Task<> BooksSyncStore::clearSyncState()
{
    co_await m_options.stateStore->clearSyncState(SyncTable::books);
}

} // namespace wren
