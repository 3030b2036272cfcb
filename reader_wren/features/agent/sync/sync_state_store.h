#pragma once

#include "document_file_writer.h"
#include "sync_row.h"
#include "sync_state_document.h"

#include "platform/clock.h"
#include "platform/preferences.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <QHash>

#include <array>
#include <functional>
#include <optional>

namespace wren {

// The per-record sync state of the reader's books, highlights and reading
// sessions, one document for the whole app ("reader_wren.cloudsync.state.v1").
// It is held in memory and kept in a file of its own beside the preferences,
// written whole and atomically off the UI thread, because it grows with the
// library.
//
// Every change is applied in memory at once, in call order, so changes from
// different callers never overwrite one another, and a reader sees a change
// as soon as its call was made. The local changes (markLocalChange,
// recordTombstone) and the reset of a table complete only once the file holds
// them: a crash must not forget an edit that waits for upload. The other
// changes follow the disk without waiting; losing one only repeats a transfer.
//
// A document that cannot be read, wholly or in one table, reads as empty
// there; before the first write replaces what could not be read, the file as
// it was is kept beside it (unreadableCopyPath), and a rewrite of an
// unreadable document writes all three tables.
class SyncStateStore : public QObject
{
    Q_OBJECT
public:
    // Where an earlier installation kept the document, as preference text.
    static inline const QString kPreferenceKey = QStringLiteral("reader_wren.cloudsync.state.v1");
    static inline const QString kFileName = QStringLiteral("reader_wren.cloudsync.state.v1.json");

    // Loads `folder`/kFileName synchronously; a document still found under
    // kPreferenceKey moves into the file.
    SyncStateStore(morvik::Preferences &preferences, const QString &folder,
                   morvik::Clock &clock = morvik::Clock::system(), QObject *parent = nullptr);
    ~SyncStateStore() override;

    QString filePath() const { return m_writer.path(); }
    QString unreadableCopyPath() const { return m_writer.path() + QStringLiteral(".unreadable"); }
    morvik::Clock &clock() const { return m_clock; }

    SyncStateTable readTable(SyncTable table) const { return m_document.table(table); }
    // The document as it is written.
    QByteArray encode() const { return m_document.encode(); }

    // Pending, revision + 1, a new stamp (stampAfter); other fields kept.
    QCoro::Task<> markLocalChange(SyncTable table, QString id);
    // Pending, removed, revision + 1, a new stamp, the wire image kept.
    QCoro::Task<> recordTombstone(SyncTable table, QString id, morvik::OrderedJson wire);

    // How many local changes (markLocalChange, recordTombstone) the entry took
    // since this store was made. A pull reads it before it applies a remote
    // version and hands it to recordPulled, which writes the outcome only when
    // no local change came in between.
    quint64 localChanges(SyncTable table, const QString &id) const;
    enum class PullOutcome { synced, removed, orphan };
    struct PulledVersion
    {
        std::optional<QString> etag;
        qint64 revision = 0;
        QString updatedAt;
    };
    // Records a pulled remote version as synced, removed or orphan (the wire
    // image kept for an orphan) when the entry took no local change since
    // `checkedChanges`; answers false otherwise. Then the local change stays
    // pending and prevails at the next push: it keeps the remote etag, so the
    // file is not fetched again, and a stamp after the remote one.
    QCoro::Task<bool> recordPulled(SyncTable table, QString id, quint64 checkedChanges, PullOutcome outcome,
                                   PulledVersion version, std::optional<morvik::OrderedJson> wire = std::nullopt);
    // A pending entry (made when missing) that prevails over a remote version
    // stamped `remoteUpdatedAt` takes a stamp after it unless it has one, so
    // that the devices holding the remote version take this one; answers the
    // entry's stamp.
    QString prevailOver(SyncTable table, const QString &id, const QString &remoteUpdatedAt);
    // Synced; etag, revision and updatedAt replaced where given.
    QCoro::Task<> markSynced(SyncTable table, QString id, std::optional<QString> etag,
                             std::optional<qint64> revision = std::nullopt,
                             std::optional<QString> updatedAt = std::nullopt);
    // An upload of the entry at `uploadedRevision` with the etag it returned.
    // When the revision moved on while the upload ran, the etag is kept but the
    // entry stays pending, so the newer change goes up with the next pass.
    QCoro::Task<> markUploaded(SyncTable table, QString id, std::optional<QString> etag, qint64 uploadedRevision);
    // Synced and removed, with the remote file's etag, revision and updatedAt.
    QCoro::Task<> markRemoteRemoved(SyncTable table, QString id, std::optional<QString> etag, qint64 revision,
                                    QString updatedAt);
    // Highlights: a pulled highlight whose book is not here yet.
    QCoro::Task<> markOrphan(QString id, std::optional<QString> etag, qint64 revision, QString updatedAt,
                             morvik::OrderedJson wire);
    // Every entry without etag and file metadata; status, revision, updatedAt,
    // removed and wire kept.
    QCoro::Task<> clearSyncState(SyncTable table);
    // Books: the backed-up file's hash and size, replaced where given.
    QCoro::Task<> recordFileMeta(QString bookId, std::optional<QString> fileSha256, std::optional<qint64> fileSize);

    // Waits until every change made so far is on disk; throws when the write fails.
    QCoro::Task<> flush();
    bool flushBlocking(int timeoutMs) { return m_writer.flushBlocking(timeoutMs); }

Q_SIGNALS:
    // A table changed in memory.
    void changed(SyncTable table);

private:
    // Applies `change` to the entry of (table, id) and schedules the write;
    // answers the write's version.
    quint64 apply(SyncTable table, const QString &id, const std::function<void(SyncStateEntry &)> &change);
    // The table to change; what could not be read is kept aside first.
    SyncStateTable &writableTable(SyncTable table);
    void keepUnreadableCopy();
    QCoro::Task<> durable(quint64 version);
    // The stamp of a local change of an entry stamped `seen`: never behind the
    // local clock or an earlier stamp of this store, and at least 1 ms after
    // `seen`, so that a change made after seeing another device's version of a
    // record is ordered after it whatever the two clocks say. Whole
    // milliseconds: the texts compare correctly only in one length.
    QString stampAfter(const QString &seen);
    void countLocalChange(SyncTable table, const QString &id);

    morvik::Preferences &m_preferences;
    morvik::Clock &m_clock;
    SyncStateDocument m_document;
    DocumentFileWriter m_writer;
    // The bytes read at start-up while any part of them could not be read.
    QByteArray m_unreadableText;
    qint64 m_lastStampMs = 0;
    std::array<QHash<QString, quint64>, 3> m_localChanges;
};

// SyncRecordStore::prevailOver of the reader's stores.
template<typename T>
QCoro::Task<SyncRow<T>> prevailingRow(SyncStateStore &state, SyncTable table, SyncRow<T> row, QString remoteUpdatedAt)
{
    row.updatedAt = state.prevailOver(table, row.id, remoteUpdatedAt);
    co_return row;
}

} // namespace wren
