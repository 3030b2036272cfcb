#include "highlights_sync_store.h"

#include "sync_time.h"

#include "log/unified_log.h"

#include <QSet>

namespace wren {

using morvik::OrderedJson;
using morvik::toStd;

namespace {

OrderedJson highlightIdOnly(const QString &id)
{
    return OrderedJson{{"id", toStd(id)}};
}

// The items of `loser` whose ids `winner` lacks, after the winner's own.
template<typename Item>
QList<Item> unionById(const QList<Item> &winner, const QList<Item> &loser)
{
    QList<Item> merged = winner;
    QSet<QString> ids;
    for (const Item &item : winner) {
        ids.insert(item.id);
    }
    for (const Item &item : loser) {
        if (!ids.contains(item.id)) {
            ids.insert(item.id);
            merged.append(item);
        }
    }
    return merged;
}

} // namespace

HighlightsSyncStore::HighlightsSyncStore(HighlightRepository &highlights, BooksStorage &books,
                                         SyncStateStore &stateStore, morvik::Clock &clock)
    : m_highlights(highlights)
    , m_books(books)
    , m_state(stateStore)
    , m_codec(clock)
{
}

bool HighlightsSyncStore::bookIsLocal(const QString &bookId) const
{
    if (bookId.isEmpty()) {
        return false;
    }
    for (const OrderedJson &entry : m_books.readRaw()) {
        const auto it = entry.find("id");
        if (it != entry.end() && it->is_string() && morvik::toQString(it->get<std::string>()) == bookId) {
            return true;
        }
    }
    return false;
}

QCoro::Task<std::vector<HighlightSyncRow>> HighlightsSyncStore::getAllIncludingRemoved()
{
    // An orphan whose book came while this pass was not looking (the books
    // and highlights engines run apart) is placed now, not left for good.
    co_await placeOrphans(std::nullopt);
    const SyncStateTable table = m_state.readTable(SyncTable::highlights);
    const HighlightsByBook grouped = co_await m_highlights.loadAllGroupedByBook();
    std::vector<HighlightSyncRow> rows;
    QSet<QString> local;
    for (const auto &[bookId, highlights] : grouped) {
        for (const Highlight &h : highlights) {
            if (!isSafeRecordId(h.id)) {
                continue;
            }
            const QDateTime changed = h.updatedAt.value_or(h.createdAt);
            local.insert(h.id);
            rows.push_back(localSyncRow(h.id, h, table.find(h.id), syncTimeTextFromMs(changed.toMSecsSinceEpoch())));
        }
    }
    for (const QString &id : table.ids()) {
        const SyncStateEntry *entry = table.find(id);
        if (local.contains(id) || !isSafeRecordId(id) || !(entry->removed || entry->status == SyncStateEntry::kOrphan)) {
            continue;
        }
        std::optional<HighlightSyncRow> decoded;
        try {
            decoded = m_codec.decode(entry->wire ? *entry->wire : highlightIdOnly(id), std::nullopt);
        } catch (const std::exception &) {
            // A tombstone still goes up with its id alone; an orphan that does
            // not decode cannot be placed and is left out.
            if (entry->removed) {
                decoded = m_codec.decode(highlightIdOnly(id), std::nullopt);
            }
        }
        if (decoded) {
            rows.push_back(rememberedSyncRow(id, std::move(decoded->record), *entry));
        }
    }
    co_return rows;
}

QCoro::Task<> HighlightsSyncStore::persistRemote(HighlightSyncRow row)
{
    const QString id = row.id;
    // What the highlight is now; the database step that applies the remote
    // version writes only over it as it is. A local write that came before
    // this read has told the sync state by the time the answer arrives (its
    // change slot runs first), so a local change is either pending here and
    // wins, or comes later and is found by that step or by recordPulled.
    const HighlightRepository::Snapshot before = co_await m_highlights.snapshot(id);
    if (const SyncStateEntry *entry = m_state.readTable(SyncTable::highlights).find(id);
        entry && entry->isPending() && (entry->removed || before.highlight)) {
        co_return;
    }
    const quint64 checked = m_state.localChanges(SyncTable::highlights, id);
    const SyncStateStore::PulledVersion version{row.etag, row.revision, row.updatedAt};
    if (row.removed) {
        if (before.highlight && !co_await m_highlights.removeSilentIfUnchanged(before)) {
            co_return;
        }
        co_await m_state.recordPulled(SyncTable::highlights, id, checked, SyncStateStore::PullOutcome::removed, version);
        co_return;
    }
    const Highlight &h = row.record;
    if (!bookIsLocal(h.bookId)) {
        OrderedJson wire = m_codec.encode(row);
        co_await m_state.recordPulled(SyncTable::highlights, id, checked, SyncStateStore::PullOutcome::orphan, version,
                                      std::move(wire));
        co_return;
    }
    const std::optional<Highlight> same = co_await m_highlights.findSameSelectionRow(h.bookId, h.cfiRange, h.id);
    if (same) {
        co_await convergeDuplicate(std::move(row), *same);
        co_return;
    }
    const std::optional<Highlight> stored = co_await m_highlights.upsertSilentIfUnchanged(before, h.bookId, h);
    if (!stored) {
        co_return;
    }
    co_await m_state.recordPulled(SyncTable::highlights, id, checked, SyncStateStore::PullOutcome::synced, version);
    co_await keepRekeyedNotes(*stored, row.record);
}

QCoro::Task<> HighlightsSyncStore::keepRekeyedNotes(Highlight stored, Highlight pulled)
{
    // A note whose id names another highlight's note here took a free id: the
    // highlight as stored goes up, so every device holds that id.
    if (stored.notes != pulled.notes) {
        co_await m_state.markLocalChange(SyncTable::highlights, stored.id);
    }
}

QCoro::Task<HighlightSyncRow> HighlightsSyncStore::prevailOver(HighlightSyncRow row, QString remoteUpdatedAt)
{
    return prevailingRow(m_state, SyncTable::highlights, std::move(row), std::move(remoteUpdatedAt));
}

QCoro::Task<> HighlightsSyncStore::convergeDuplicate(HighlightSyncRow row, Highlight found)
{
    // The merge is written only over the local highlight as it is read here.
    const HighlightRepository::Snapshot local = co_await m_highlights.snapshot(found.id);
    if (!local.highlight) {
        co_return;
    }
    const Highlight &existing = *local.highlight;
    const Highlight &incoming = row.record;
    const qint64 incomingCreated = incoming.createdAt.toMSecsSinceEpoch();
    const qint64 existingCreated = existing.createdAt.toMSecsSinceEpoch();
    const bool incomingWins = incomingCreated < existingCreated
        || (incomingCreated == existingCreated && incoming.id < existing.id);
    const Highlight &winner = incomingWins ? incoming : existing;
    const Highlight &loser = incomingWins ? existing : incoming;

    Highlight merged = winner;
    merged.notes = unionById(winner.notes, loser.notes);
    merged.aiThreads = unionById(winner.aiThreads, loser.aiThreads);

    // Nothing of the loser joins the winner: when the winner is the pulled
    // version, this device holds it as pulled and has nothing of its own to
    // send for it (a change here would go up over the other device's later
    // edits of it, which it has not seen).
    const bool pulledAsItIs = incomingWins && merged.notes.size() == winner.notes.size()
                              && merged.aiThreads.size() == winner.aiThreads.size();
    const quint64 checked = m_state.localChanges(SyncTable::highlights, incoming.id);

    HighlightSyncRow loserRow;
    loserRow.id = loser.id;
    loserRow.record = loser;
    loserRow.syncStatus = SyncStateEntry::kSynced;
    loserRow.removed = true;
    const OrderedJson loserWire = m_codec.encode(loserRow);
    const QString winnerId = merged.id;
    const QString loserId = loser.id;
    // The loser's row goes with the upsert: it has the same selection.
    if (!co_await m_highlights.upsertSilentIfUnchanged(local, incoming.bookId, merged)) {
        co_return;
    }

    morvik::BehaviorDetails details;
    details.input = OrderedJson{{"bookId", toStd(incoming.bookId)},
                                {"winner", toStd(winnerId)},
                                {"loser", toStd(loserId)},
                                {"cfi", toStd(incoming.cfiRange)}};
    details.output = OrderedJson{{"notes", merged.notes.size()}, {"threads", merged.aiThreads.size()}};
    morvik::UnifiedLog::behavior(QStringLiteral("highlight_dedupe"), details);

    if (pulledAsItIs) {
        const SyncStateStore::PulledVersion version{row.etag, row.revision, row.updatedAt};
        co_await m_state.recordPulled(SyncTable::highlights, winnerId, checked, SyncStateStore::PullOutcome::synced,
                                      version);
    } else {
        // Both go up stamped after the pulled version, which the other devices hold.
        m_state.prevailOver(SyncTable::highlights, incoming.id, row.updatedAt);
        co_await m_state.markLocalChange(SyncTable::highlights, winnerId);
    }
    co_await m_state.recordTombstone(SyncTable::highlights, loserId, loserWire);
}

QCoro::Task<> HighlightsSyncStore::markLocalRemoved(QString id)
{
    std::optional<OrderedJson> wire;
    try {
        if (const std::optional<Highlight> h = co_await m_highlights.loadById(id)) {
            wire = m_codec.wireImage(*h);
        }
    } catch (const std::exception &) {
    }
    co_await stripFromModel(id);
    OrderedJson tombstone = wire ? *wire : highlightIdOnly(id);
    co_await m_state.recordTombstone(SyncTable::highlights, id, std::move(tombstone));
}

QCoro::Task<> HighlightsSyncStore::stripFromModel(QString id)
{
    if (const std::optional<Highlight> h = co_await m_highlights.loadById(id)) {
        co_await m_highlights.removeSilent(h->bookId, id);
    }
}

QCoro::Task<> HighlightsSyncStore::cascadeBookRemoval(QString bookId)
{
    QList<Highlight> known = co_await m_highlights.loadByBook(bookId);
    co_await removeHighlightsOfBook(m_highlights, m_state, bookId, std::move(known));
}

QCoro::Task<> HighlightsSyncStore::placeOrphansFor(QString bookId)
{
    co_await placeOrphans(bookId);
}

QCoro::Task<> HighlightsSyncStore::placeOrphans(std::optional<QString> bookId)
{
    const SyncStateTable table = m_state.readTable(SyncTable::highlights);
    QSet<QString> books;
    bool booksRead = false;
    for (const QString &id : table.ids()) {
        const SyncStateEntry entry = *table.find(id);
        if (entry.status != SyncStateEntry::kOrphan || !entry.wire) {
            continue;
        }
        std::optional<HighlightSyncRow> decoded;
        try {
            decoded = m_codec.decode(*entry.wire, entry.etag);
        } catch (const std::exception &) {
        }
        if (!decoded || (bookId && decoded->record.bookId != *bookId)) {
            continue;
        }
        if (!booksRead) {
            books = m_books.ids();
            booksRead = true;
        }
        const Highlight &h = decoded->record;
        if (h.bookId.isEmpty() || !books.contains(h.bookId)) {
            continue;
        }
        // The passage may have been marked here since the book came: one
        // highlight stays, as when both arrive in one pass.
        const std::optional<Highlight> same = co_await m_highlights.findSameSelectionRow(h.bookId, h.cfiRange, h.id);
        if (same) {
            co_await convergeDuplicate(*decoded, *same);
            continue;
        }
        const quint64 checked = m_state.localChanges(SyncTable::highlights, id);
        const HighlightRepository::Snapshot before = co_await m_highlights.snapshot(id);
        const std::optional<Highlight> stored = co_await m_highlights.upsertSilentIfUnchanged(before, h.bookId, h);
        if (!stored) {
            continue;
        }
        const SyncStateStore::PulledVersion version{entry.etag, entry.revision, entry.updatedAt};
        co_await m_state.recordPulled(SyncTable::highlights, id, checked, SyncStateStore::PullOutcome::synced, version);
        co_await keepRekeyedNotes(*stored, h);
    }
}

QCoro::Task<> HighlightsSyncStore::markSynced(QString id, std::optional<QString> etag, qint64 uploadedRevision)
{
    co_await m_state.markUploaded(SyncTable::highlights, id, etag, uploadedRevision);
}

QCoro::Task<> HighlightsSyncStore::clearSyncState()
{
    co_await m_state.clearSyncState(SyncTable::highlights);
}

QCoro::Task<> removeHighlightsOfBook(HighlightRepository &highlights, SyncStateStore &state, QString bookId,
                                     QList<Highlight> known)
{
    const HighlightSyncCodec codec;
    QSet<QString> recorded;
    std::vector<QCoro::Task<>> tombstones;
    // A highlight that cannot be encoded goes without a tombstone.
    const auto tombstone = [&](const Highlight &h) {
        if (recorded.contains(h.id)) {
            return;
        }
        recorded.insert(h.id);
        std::optional<OrderedJson> wire;
        try {
            wire = codec.wireImage(h);
        } catch (const std::exception &) {
        }
        if (wire) {
            tombstones.push_back(state.recordTombstone(SyncTable::highlights, h.id, std::move(*wire)));
        }
    };
    QCoro::Task<QList<Highlight>> removal = highlights.removeByBook(bookId);
    for (const Highlight &h : known) {
        tombstone(h);
    }
    const QList<Highlight> removed = co_await std::move(removal);
    for (const Highlight &h : removed) {
        tombstone(h);
    }
    for (QCoro::Task<> &written : tombstones) {
        co_await std::move(written);
    }
}

} // namespace wren
