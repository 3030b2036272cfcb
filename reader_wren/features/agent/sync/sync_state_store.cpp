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
        m_unreadableText = text;
        morvik::UnifiedLog::warn(kSyncStateTag, QStringLiteral("sync state document cannot be read in full; unreadable parts count as empty"));
    }
}

SyncStateStore::~SyncStateStore()
{
    m_writer.flushBlocking(5000);
}

QString SyncStateStore::now() const
{
    return syncTimeText(m_clock.nowMs() * 1000);
}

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

quint64 SyncStateStore::apply(SyncTable table, const QString &id, const std::function<void(SyncStateEntry &)> &change)
{
    change(writableTable(table).entryRef(id));
    Q_EMIT changed(table);
    return m_writer.schedule();
}

QCoro::Task<> SyncStateStore::durable(quint64 version)
{
    QPointer<SyncStateStore> self(this);
    const bool written = co_await m_writer.waitFor(version);
    if (self && !written) {
        throw std::runtime_error("同步状态写入失败");
    }
}

QCoro::Task<> SyncStateStore::markLocalChange(SyncTable table, QString id)
{
    const QString time = now();
    const quint64 version = apply(table, id, [&](SyncStateEntry &entry) {
        entry.status = SyncStateEntry::kPending;
        entry.revision += 1;
        entry.updatedAt = time;
    });
    co_await durable(version);
}

QCoro::Task<> SyncStateStore::recordTombstone(SyncTable table, QString id, morvik::OrderedJson wire)
{
    const QString time = now();
    const quint64 version = apply(table, id, [&](SyncStateEntry &entry) {
        entry.status = SyncStateEntry::kPending;
        entry.removed = true;
        entry.revision += 1;
        entry.updatedAt = time;
        entry.wire = sharedJson(std::move(wire));
    });
    co_await durable(version);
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
    apply(table, id, [&](SyncStateEntry &entry) {
        if (etag) {
            entry.etag = etag;
        }
        if (entry.revision == uploadedRevision) {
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
        entry.wire = sharedJson(std::move(wire));
    });
    co_return;
}

QCoro::Task<> SyncStateStore::clearSyncState(SyncTable table)
{
    SyncStateTable &entries = writableTable(table);
    for (const QString &id : entries.ids()) {
        SyncStateEntry &entry = entries.entryRef(id);
        entry.status = SyncStateEntry::kPending;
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
    co_await durable(m_writer.schedule());
}

} // namespace wren
