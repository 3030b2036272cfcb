/*
 * Holds the sync state in memory, loaded once by the constructor, and leaves later saves to a file
 * writer. Apart from clearSyncState(), changes go one way: apply() readies the table, runs a
 * callback on one entry, emits changed() and schedules a write, whose version it returns. Local
 * changes wait for that version in durable(), so a failed write reaches their caller; marks made
 * during a pass return without waiting, and flush() waits for a write of its own. A count of local
 * changes per record lets recordPulled() notice an edit made since the caller's check.
 */
#include "sync_state_store.h"

#include "sync_time.h"

#include "log/unified_log.h"

#include <QFile>
#include <QPointer>

#include <stdexcept>

namespace wren {

namespace {

const QString kSyncStateTag = QStringLiteral("SyncState");

} // namespace

SyncStateStore::SyncStateStore(morvik::Preferences &preferences, const QString &folder, morvik::Clock &clock,
                               QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_clock(clock)
    , m_writer(folder + QLatin1Char('/') + kFileName,
               [this]() -> DocumentFileWriter::Job {
                   // The job holds its own copy of the document, so changes made after the job was
                   // created do not reach the text it encodes.
                   return [document = m_document] { return document.encode(); };
               })
{
    QByteArray text;
    QFile file(m_writer.path());
    if (file.exists()) {
        if (file.open(QIODevice::ReadOnly)) {
            text = file.readAll();
        } else {
            morvik::UnifiedLog::warn(kSyncStateTag, QStringLiteral("sync state unreadable: ") + file.errorString());
        }
    } else if (const std::optional<QString> stored = m_preferences.getString(kPreferenceKey)) {
        // An earlier installation kept the document in the preferences: it
        // leaves them once the file holds it.
        text = stored->toUtf8();
        // The old value goes only after the file was written; after a failure it is still there
        // for the next start. The removal is not awaited, and should it not last, the file still
        // comes first, as the preference is read only when no file exists.
        if (DocumentFileWriter::writeAtomically(m_writer.path(), text)) {
            auto removal = m_preferences.remove(kPreferenceKey);
            Q_UNUSED(removal);
        }
    }
    m_document = SyncStateDocument::parse(text);
    bool unreadable = m_document.isUnreadable();
    for (const SyncTable table : kSyncTables) {
        unreadable = unreadable || m_document.tableIsUnreadable(table);
    }
    if (unreadable) {
        // Nothing is copied yet: the bytes wait in memory until a change is about to replace an
        // unreadable part, see writableTable().
        m_unreadableText = text;
        morvik::UnifiedLog::warn(kSyncStateTag, QStringLiteral("sync state document cannot be read in full; unreadable parts count as empty"));
    }
}

SyncStateStore::~SyncStateStore()
{
    m_writer.flushBlocking(5000);
}

// Gives a time no earlier than the clock or the last stamp and at least 1 ms after `seen`, so a
// clock set back cannot make a change look older than the state it follows. With the clock at
// 1000, the last stamp at 1200 and `seen` at 1500 the result is 1501; if `seen` holds no time, it
// is 1200.
QString SyncStateStore::stampAfter(const QString &seen)
{
    qint64 ms = std::max(m_clock.nowMs(), m_lastStampMs);
    if (const std::optional<qint64> seenMs = syncTimeMs(seen)) {
        ms = std::max(ms, *seenMs + 1);
    }
    m_lastStampMs = ms;
    return syncTimeTextFromMs(ms);
}

void SyncStateStore::countLocalChange(SyncTable table, const QString &id)
{
    // The count is not part of the document, so its values can be compared only within one run.
    ++m_localChanges[size_t(table)][id];
}

quint64 SyncStateStore::localChanges(SyncTable table, const QString &id) const
{
    return m_localChanges[size_t(table)].value(id);
}

// Makes one attempt per start, because the text is let go whether or not the write succeeds. It
// holds the whole document, so one copy covers every unreadable table.
void SyncStateStore::keepUnreadableCopy()
{
    if (m_unreadableText.isNull()) {
        return;
    }
    if (DocumentFileWriter::writeAtomically(unreadableCopyPath(), m_unreadableText)) {
        morvik::UnifiedLog::warn(kSyncStateTag, QStringLiteral("unreadable sync state kept at ") + unreadableCopyPath());
    } else {
        morvik::UnifiedLog::warn(kSyncStateTag, QStringLiteral("could not keep the unreadable sync state"));
    }
    m_unreadableText = QByteArray();
}

// The order matters: the copy is made while the document still reports what was unreadable, and
// the reference is taken last because it leads into the document that fresh() replaces.
SyncStateTable &SyncStateStore::writableTable(SyncTable table)
{
    if (m_document.isUnreadable() || m_document.tableIsUnreadable(table)) {
        keepUnreadableCopy();
    }
    if (m_document.isUnreadable()) {
        m_document = SyncStateDocument::fresh();
    }
    return m_document.mutableTable(table);
}

// The callback has finished when this returns, so callers may capture their locals by reference.
// It must not add ids to the same table, which could move the entry it holds. Listeners of
// changed() already see the new state.
quint64 SyncStateStore::apply(SyncTable table, const QString &id, const std::function<void(SyncStateEntry &)> &change)
{
    change(writableTable(table).entryRef(id));
    Q_EMIT changed(table);
    return m_writer.schedule();
}

QCoro::Task<> SyncStateStore::durable(quint64 version)
{
    // The store may be destroyed during the wait; the failure is then not reported.
    QPointer<SyncStateStore> self(this);
    const bool written = co_await m_writer.waitFor(version);
    if (self && !written) {
        throw std::runtime_error("同步状态写入失败");
    }
}

QCoro::Task<> SyncStateStore::markLocalChange(SyncTable table, QString id)
{
    // A QCoro task starts at once, so the count and the entry have changed when the call returns
    // its task; only the save is still awaited.
    countLocalChange(table, id);
    const quint64 version = apply(table, id, [&](SyncStateEntry &entry) {
        entry.status = SyncStateEntry::kPending;
        entry.revision += 1;
        entry.updatedAt = stampAfter(entry.updatedAt);
    });
    co_await durable(version);
}

QCoro::Task<> SyncStateStore::recordTombstone(SyncTable table, QString id, morvik::OrderedJson wire)
{
    countLocalChange(table, id);
    const quint64 version = apply(table, id, [&](SyncStateEntry &entry) {
        entry.status = SyncStateEntry::kPending;
        entry.removed = true;
        entry.revision += 1;
        entry.updatedAt = stampAfter(entry.updatedAt);
        // The record itself is gone locally, so this image is what a row for the tombstone can be
        // rebuilt from.
        entry.wire = sharedJson(std::move(wire));
    });
    co_await durable(version);
}

QCoro::Task<bool> SyncStateStore::recordPulled(SyncTable table, QString id, quint64 checkedChanges, PullOutcome outcome,
                                               PulledVersion version, std::optional<morvik::OrderedJson> wire)
{
    // `checkedChanges` is the count the caller read when it checked the record. If it read 2 and
    // an edit has since made it 3, the edit wins: status and revision stay, and the result is
    // false.
    const bool unchanged = localChanges(table, id) == checkedChanges;
    apply(table, id, [&](SyncStateEntry &entry) {
        // The etag is taken in both cases, since it describes the remote file and not the local
        // record.
        if (version.etag) {
            entry.etag = version.etag;
        }
        if (!unchanged) {
            // The times are compared as text, and an equal one does not count as newer. The
            // surviving edit gets a later stamp so that it stays ahead of the pulled version.
            if (!(entry.updatedAt > version.updatedAt)) {
                entry.updatedAt = stampAfter(version.updatedAt);
            }
            return;
        }
        entry.revision = version.revision;
        entry.updatedAt = version.updatedAt;
        switch (outcome) {
        case PullOutcome::synced:
            entry.status = SyncStateEntry::kSynced;
            break;
        case PullOutcome::removed:
            entry.status = SyncStateEntry::kSynced;
            entry.removed = true;
            break;
        case PullOutcome::orphan:
            entry.status = SyncStateEntry::kOrphan;
            if (wire) {
                entry.wire = sharedJson(std::move(*wire));
            }
            break;
        }
    });
    co_return unchanged;
}

// Raises the stamp only if it is not already later than the remote one. Status, revision and the
// count of local changes stay, so this does not look like an edit to recordPulled().
QString SyncStateStore::prevailOver(SyncTable table, const QString &id, const QString &remoteUpdatedAt)
{
    QString stamp;
    apply(table, id, [&](SyncStateEntry &entry) {
        if (!(entry.updatedAt > remoteUpdatedAt)) {
            entry.updatedAt = stampAfter(remoteUpdatedAt);
        }
        stamp = entry.updatedAt;
    });
    return stamp;
}

QCoro::Task<> SyncStateStore::markSynced(SyncTable table, QString id, std::optional<QString> etag,
                                         std::optional<qint64> revision, std::optional<QString> updatedAt)
{
    apply(table, id, [&](SyncStateEntry &entry) {
        entry.status = SyncStateEntry::kSynced;
        if (etag) {
            entry.etag = etag;
        }
        if (revision) {
            entry.revision = *revision;
        }
        if (updatedAt) {
            entry.updatedAt = *updatedAt;
        }
    });
    co_return;
}

QCoro::Task<> SyncStateStore::markUploaded(SyncTable table, QString id, std::optional<QString> etag,
                                           qint64 uploadedRevision)
{
    // An edit during the upload raises the revision: if 4 was uploaded and the entry is now at 5,
    // the new etag is kept but the entry stays pending.
    apply(table, id, [&](SyncStateEntry &entry) {
        if (etag) {
            entry.etag = etag;
        }
        // An orphan stays one until its book is here to place it in.
        if (entry.revision == uploadedRevision && entry.status != SyncStateEntry::kOrphan) {
            entry.status = SyncStateEntry::kSynced;
        }
    });
    co_return;
}

QCoro::Task<> SyncStateStore::markRemoteRemoved(SyncTable table, QString id, std::optional<QString> etag,
                                                qint64 revision, QString updatedAt)
{
    apply(table, id, [&](SyncStateEntry &entry) {
        entry.status = SyncStateEntry::kSynced;
        entry.removed = true;
        if (etag) {
            entry.etag = etag;
        }
        entry.revision = revision;
        entry.updatedAt = updatedAt;
    });
    co_return;
}

QCoro::Task<> SyncStateStore::markOrphan(QString id, std::optional<QString> etag, qint64 revision, QString updatedAt,
                                         morvik::OrderedJson wire)
{
    apply(SyncTable::highlights, id, [&](SyncStateEntry &entry) {
        entry.status = SyncStateEntry::kOrphan;
        if (etag) {
            entry.etag = etag;
        }
        entry.revision = revision;
        entry.updatedAt = updatedAt;
        // Kept so that the highlight can be rebuilt while its book is missing.
        entry.wire = sharedJson(std::move(wire));
    });
    co_return;
}

QCoro::Task<> SyncStateStore::clearSyncState(SyncTable table)
{
    // Statuses stay: marking every record pending would let each stale copy
    // here win over a newer one the drive holds. Without etags the next pass
    // compares every record with the drive and uploads what it lacks.
    SyncStateTable &entries = writableTable(table);
    // entryRef() adds nothing for ids that exist, so the list does not change under the loop.
    for (const QString &id : entries.ids()) {
        SyncStateEntry &entry = entries.entryRef(id);
        entry.etag.reset();
        entry.fileSha256.reset();
        entry.fileSize.reset();
    }
    Q_EMIT changed(table);
    co_await durable(m_writer.schedule());
}

QCoro::Task<> SyncStateStore::recordFileMeta(QString bookId, std::optional<QString> fileSha256,
                                             std::optional<qint64> fileSize)
{
    apply(SyncTable::books, bookId, [&](SyncStateEntry &entry) {
        if (fileSha256) {
            entry.fileSha256 = fileSha256;
        }
        if (fileSize) {
            entry.fileSize = fileSize;
        }
    });
    co_return;
}

QCoro::Task<> SyncStateStore::flush()
{
    // Schedules a write even when nothing changed, to get a version that covers the changes made
    // so far.
    co_await durable(m_writer.schedule());
}

} // namespace wren
