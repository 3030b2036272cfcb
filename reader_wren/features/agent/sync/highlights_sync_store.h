#pragma once

#include "highlight_sync_codec.h"
#include "sync_state_store.h"

#include "cloud/engine/sync_record_store.h"
#include "features/library/books_storage.h"
#include "features/library/highlight_repository.h"

namespace wren {

// The highlights (with their notes and AI threads) as the highlights engine
// sees them: every highlight in the database, then every deleted highlight and
// every pulled highlight whose book has not arrived yet ("orphan") that the
// sync state remembers. Two highlights of the same selection made on two
// devices converge into one.
class HighlightsSyncStore final : public morvik::SyncRecordStore<HighlightSyncRow>
{
public:
    HighlightsSyncStore(HighlightRepository &highlights, BooksStorage &books, SyncStateStore &stateStore,
                        morvik::Clock &clock = morvik::Clock::system());

    const HighlightSyncCodec &codec() const { return m_codec; }

    QCoro::Task<std::vector<HighlightSyncRow>> getAllIncludingRemoved() override;
    QString idOf(const HighlightSyncRow &row) const override { return row.id; }
    std::optional<QString> etagOf(const HighlightSyncRow &row) const override { return row.etag; }
    QString syncStatusOf(const HighlightSyncRow &row) const override { return row.syncStatus; }
    QString updatedAtOf(const HighlightSyncRow &row) const override { return row.updatedAt; }
    qint64 revisionOf(const HighlightSyncRow &row) const override { return row.revision; }
    bool isRemovedOf(const HighlightSyncRow &row) const override { return row.removed; }

    QCoro::Task<> persistRemote(HighlightSyncRow row) override;
    QCoro::Task<HighlightSyncRow> prevailOver(HighlightSyncRow row, QString remoteUpdatedAt) override;
    QCoro::Task<> markLocalRemoved(QString id) override;
    QCoro::Task<> markSynced(QString id, std::optional<QString> etag, qint64 uploadedRevision) override;
    QCoro::Task<> clearSyncState() override;

    // Every highlight of the book becomes a tombstone and leaves the database.
    QCoro::Task<> cascadeBookRemoval(QString bookId);
    // Places the orphans that belong to a book that has just arrived.
    QCoro::Task<> placeOrphansFor(QString bookId);

private:
    QCoro::Task<> convergeDuplicate(HighlightSyncRow row, Highlight existing);
    // Places the orphans of `bookId` (of every book when nullopt) whose book
    // is in the library.
    QCoro::Task<> placeOrphans(std::optional<QString> bookId);
    QCoro::Task<> stripFromModel(QString id);
    QCoro::Task<> keepRekeyedNotes(Highlight stored, Highlight pulled);
    bool bookIsLocal(const QString &bookId) const;

    HighlightRepository &m_highlights;
    BooksStorage &m_books;
    SyncStateStore &m_state;
    HighlightSyncCodec m_codec;
};

// Deletes the highlights of a book and records a tombstone for each. The rows
// leave in one database step sent in the same turn of the event loop in which
// the tombstones of the `known` highlights are recorded, so a pass listing the
// highlights meanwhile never finds a row beside its tombstone (it would upload
// the row as alive) nor a row gone without one (it would pull it back). Rows
// found beyond `known` get their tombstones once the step is done.
QCoro::Task<> removeHighlightsOfBook(HighlightRepository &highlights, SyncStateStore &state, QString bookId,
                                     QList<Highlight> known);

} // namespace wren
