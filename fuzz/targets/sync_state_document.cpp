// The sync state document: read at every start from a file that a crash, a
// full disk or another program may have left in any shape.
#include "fuzz_support.h"

#include "features/agent/sync/sync_state_document.h"

using wren::SyncStateDocument;
using wren::SyncStateEntry;
using wren::SyncTable;

namespace {

void checkSameTables(const SyncStateDocument &a, const SyncStateDocument &b)
{
    for (const SyncTable table : wren::kSyncTables) {
        FUZZ_CHECK(a.tableIsUnreadable(table) == b.tableIsUnreadable(table));
        FUZZ_CHECK(a.table(table) == b.table(table));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = wrenly::fuzz::bytes(data, size);
    SyncStateDocument document = SyncStateDocument::parse(input);
    if (document.isUnreadable()) {
        for (const SyncTable table : wren::kSyncTables) {
            FUZZ_CHECK(document.table(table).isEmpty());
        }
    }

    // What is written reads back as the same tables, and writing that again
    // gives the same bytes.
    const QByteArray written = document.encode();
    const SyncStateDocument reread = SyncStateDocument::parse(written);
    FUZZ_CHECK(!reread.isUnreadable());
    checkSameTables(document, reread);
    FUZZ_CHECK(reread.encode() == written);

    // Every entry survives its own JSON form.
    for (const SyncTable table : wren::kSyncTables) {
        const wren::SyncStateTable entries = document.table(table);
        for (const QString &id : entries.ids()) {
            const SyncStateEntry &entry = *entries.find(id);
            FUZZ_CHECK(SyncStateEntry::fromJson(entry.toJson()) == entry);
        }
    }

    // A change of one table leaves the others, readable or not, as they were.
    const SyncStateDocument before = document;
    SyncStateEntry change = document.table(SyncTable::highlights).entryOr(QStringLiteral("h"));
    change.revision = change.revision == 7 ? 8 : 7;
    document.mutableTable(SyncTable::highlights).put(QStringLiteral("h"), change);
    const SyncStateDocument changed = SyncStateDocument::parse(document.encode());
    FUZZ_CHECK(!changed.tableIsUnreadable(SyncTable::highlights));
    FUZZ_CHECK(*changed.table(SyncTable::highlights).find(QStringLiteral("h")) == change);
    for (const SyncTable table : {SyncTable::books, SyncTable::sessions}) {
        FUZZ_CHECK(changed.tableIsUnreadable(table) == before.tableIsUnreadable(table));
        FUZZ_CHECK(changed.table(table) == before.table(table));
    }
    return 0;
}
