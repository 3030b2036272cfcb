#pragma once

#include "cloud_sync_engine_base.h"
#include "sync_record_store.h"
#include "wire_codec.h"

#include "log/unified_log.h"
#include "utils/ordered_json.h"

#include <QHash>
#include <QSet>
#include <QStringDecoder>

#include <stdexcept>
#include <utility>
#include <vector>

namespace morvik {

namespace sync_detail {

// The text form of a JSON value as records compare it: a string as it is, a
// number or bool in JSON notation; nullopt when absent or null.
std::optional<QString> textForm(const OrderedJson &object, const char *key);

// The "revision" of a remote record truncated to an integer, 0 when absent or
// null; nullopt when it is not a number.
std::optional<qint64> revisionOfRecord(const OrderedJson &object);

// The record object of a downloaded file: strict UTF-8 holding a JSON object.
std::optional<OrderedJson> recordObject(const QByteArray &bytes);

} // namespace sync_detail

// Keeps one kind of the host's records in step with one folder of the user's
// cloud drive, one "<id>.json" file per record. A pass lists the folder,
// downloads the files whose etag differs from the one the local row was
// synced with, lets the newer side win (local pending changes always win; then
// the later updatedAt; on a tie the higher revision, local on an exact tie),
// uploads what changed locally, and carries deletions as tombstones.
template<typename T>
class CloudSyncEngine final : public CloudSyncEngineBase
{
public:
    struct Options : Settings
    {
        std::shared_ptr<SyncRecordStore<T>> store;
        std::shared_ptr<WireCodec<T>> codec;
    };

    static std::shared_ptr<CloudSyncEngine> create(Options options)
    {
        return std::shared_ptr<CloudSyncEngine>(new CloudSyncEngine(std::move(options)));
    }

protected:
    QCoro::Task<RecordCounts> runRecords() override;
    QCoro::Task<> clearStoreSyncState() override { return m_store->clearSyncState(); }

private:
    // The base takes the Settings part of the options; the store and the
    // codec are left for this class.
    explicit CloudSyncEngine(Options options)
        : CloudSyncEngineBase(std::move(options))
        , m_store(std::move(options.store))
        , m_codec(std::move(options.codec))
    {
    }

    QString recordPath(const QString &id) const { return settings().remoteDir + QLatin1Char('/') + id + QStringLiteral(".json"); }

    std::shared_ptr<SyncRecordStore<T>> m_store;
    std::shared_ptr<WireCodec<T>> m_codec;
};

template<typename T>
QCoro::Task<typename CloudSyncEngineBase::RecordCounts> CloudSyncEngine<T>::runRecords()
{
    static const QString kTag = QStringLiteral("Sync");
    SyncRecordStore<T> &store = *m_store;
    const QString &remoteDir = settings().remoteDir;
    RecordCounts counts;

    std::vector<T> rows = co_await store.getAllIncludingRemoved();
    QHash<QString, size_t> localById;
    for (size_t i = 0; i < rows.size(); ++i) {
        localById.insert(store.idOf(rows[i]), i);
    }

    const QList<CloudFile> listing = co_await cloudOp([&] { return backend().listFiles(remoteDir); });

    // Only "<id>.json" files are records; sub-folders, probe files and
    // anything else in the folder are not.
    std::vector<std::pair<QString, CloudFile>> remote;
    QHash<QString, size_t> remoteById;
    for (const CloudFile &file : listing) {
        if (!file.name.endsWith(QLatin1String(".json"))) {
            continue;
        }
        const QString id = file.name.chopped(5);
        if (const auto found = remoteById.constFind(id); found != remoteById.cend()) {
            remote[*found].second = file;
        } else {
            remoteById.insert(id, remote.size());
            remote.emplace_back(id, file);
        }
    }

    // A folder without records while local rows remember being synced means
    // the wrong folder or a wiped drive, not that everything was deleted.
    int synced = 0;
    int missing = 0;
    for (const size_t index : std::as_const(localById)) {
        const T &row = rows[index];
        if (!store.etagOf(row)) {
            continue;
        }
        ++synced;
        if (!store.isRemovedOf(row) && store.syncStatusOf(row) != QLatin1String("pending")
            && !remoteById.contains(store.idOf(row))) {
            ++missing;
        }
    }
    if (remote.empty() && synced > 0) {
        UnifiedLog::warn(kTag, QStringLiteral("云端目录为空但本地有 %1 条已同步数据，中止以防误删").arg(synced));
        counts.guardStopped = true;
        co_return counts;
    }
    // Records are deleted through tombstones and their files stay; a listing
    // that lacks many files it had is cut short (a proxy, a server limit), and
    // taking it as complete would delete those records on every device.
    if (missing > kMaxMissingRecords) {
        UnifiedLog::warn(kTag, QStringLiteral("云端列表缺少 %1 条已同步记录，中止以防误删").arg(missing));
        throw std::runtime_error(
            QStringLiteral("云端列表缺少 %1 条已同步的记录，可能不完整，已中止同步（防误删保护）").arg(missing).toStdString());
    }

    std::vector<std::pair<QString, QString>> decisions;
    QSet<QString> decided;
    const auto decide = [&](const QString &id, const QString &reason) {
        if (!decided.contains(id)) {
            decided.insert(id);
            decisions.emplace_back(id, reason);
        }
    };
    // Records whose remote file this pass could not download.
    QSet<QString> unread;
    const auto skipUnreadable = [&](const QString &id, const QString &reason) {
        UnifiedLog::warn(kTag, QStringLiteral("远端记录解析失败，跳过不覆盖: ") + id);
        decision(id, QStringLiteral("decode_error"), reason);
    };

    for (const auto &[id, file] : remote) {
        const auto localIt = localById.constFind(id);
        const T *local = localIt == localById.cend() ? nullptr : &rows[*localIt];
        if (local && file.etag && store.etagOf(*local) == file.etag) {
            ++counts.skipped;
            continue;
        }

        QByteArray bytes;
        std::optional<QString> downloadError;
        // A named path: clang 14 does not let a lambda capture a structured binding.
        const QString path = recordPath(id);
        try {
            bytes = co_await cloudOp([&] { return backend().downloadBytes(path); });
        } catch (const CloudRateLimitedException &) {
            throw;
        } catch (const std::exception &error) {
            UnifiedLog::warn(kTag, QStringLiteral("下载失败跳过 %1: %2").arg(id, QString::fromUtf8(error.what())));
            downloadError = errorTypeName(error);
        }
        if (downloadError) {
            decision(id, QStringLiteral("download_error"), *downloadError);
            // Not read, so not compared: a pending change of it would go up
            // over a version this device has not seen (an edit of the other
            // device made after this one). It goes up once a pass has read it.
            unread.insert(id);
            continue;
        }

        const std::optional<OrderedJson> object = sync_detail::recordObject(bytes);
        if (!object) {
            skipUnreadable(id, QStringLiteral("invalid_json"));
            continue;
        }
        if (sync_detail::textForm(*object, "id") != id) {
            continue;
        }
        const QString remoteUpdatedAt = sync_detail::textForm(*object, "updatedAt").value_or(QString());
        const std::optional<qint64> remoteRevision = sync_detail::revisionOfRecord(*object);
        // One record another client wrote badly must not stop every pass.
        if (!remoteRevision) {
            skipUnreadable(id, QStringLiteral("invalid_record"));
            continue;
        }

        if (local) {
            // The file holds what this row would upload: a server that gives
            // a file a new etag now and then, or an upload whose answer was
            // lost. Only the etag is news.
            std::optional<OrderedJson> localImage;
            try {
                localImage = m_codec->encode(*local);
            } catch (const std::exception &) {
            }
            if (localImage == object) {
                co_await store.markSynced(id, file.etag, store.revisionOf(*local));
                decision(id, QStringLiteral("etag_only"), QStringLiteral("same_content"));
                ++counts.skipped;
                continue;
            }
            const bool pending = store.syncStatusOf(*local) == QLatin1String("pending");
            const QString localUpdatedAt = store.updatedAtOf(*local);
            const qint64 localRevision = store.revisionOf(*local);
            // Equal stamps and revisions with different contents: both devices
            // must pick the same side, or each keeps its own for good.
            const bool tie = localUpdatedAt == remoteUpdatedAt && localRevision == *remoteRevision;
            if (pending || localUpdatedAt > remoteUpdatedAt
                || (localUpdatedAt == remoteUpdatedAt && localRevision > *remoteRevision)
                || (tie && localImage && dumpJson(*localImage) > dumpJson(*object))) {
                const QString reason = pending ? QStringLiteral("local_pending") : QStringLiteral("local_lww");
                if (pending && !(localUpdatedAt > remoteUpdatedAt)) {
                    rows[*localIt] = co_await store.prevailOver(rows[*localIt], remoteUpdatedAt);
                }
                decision(id, QStringLiteral("conflict_keep_local"), reason);
                decide(id, reason);
                continue;
            }
        }

        std::optional<T> row;
        bool decoded = false;
        try {
            row = m_codec->decode(*object, file.etag);
            decoded = true;
        } catch (const std::exception &) {
        }
        if (!decoded) {
            skipUnreadable(id, QStringLiteral("invalid_record"));
            continue;
        }
        if (!row) {
            continue;
        }
        co_await store.persistRemote(std::move(*row));
        if (local) {
            decision(id, QStringLiteral("pull_update"), QStringLiteral("remote_newer"));
        } else {
            decision(id, QStringLiteral("pull_new"), QStringLiteral("local_absent"));
        }
        ++counts.pulled;
    }

    for (const T &row : rows) {
        const QString id = store.idOf(row);
        const bool removed = store.isRemovedOf(row);
        if (store.syncStatusOf(row) == QLatin1String("pending")) {
            // A deletion of something the folder never had has nothing to tell.
            if ((removed && !remoteById.contains(id)) || unread.contains(id)) {
                continue;
            }
            decide(id, removed ? QStringLiteral("tombstone_pending") : QStringLiteral("pending"));
            continue;
        }
        if (removed || remoteById.contains(id)) {
            continue;
        }
        // Only a file this drive is known to have held (the row carries its
        // etag) was deleted by its absence; a row never synced with this drive
        // (another drive before, or an answer lost) goes up instead.
        if (settings().missingRemotePolicy == MissingRemotePolicy::tombstone && store.etagOf(row)) {
            co_await store.markLocalRemoved(id);
            decision(id, QStringLiteral("tombstone_local"), QStringLiteral("remote_missing"));
            ++counts.removed;
        } else {
            decide(id, QStringLiteral("self_heal"));
        }
    }

    for (const auto &[id, reason] : decisions) {
        const auto localIt = localById.constFind(id);
        if (localIt == localById.cend()) {
            continue;
        }
        const T &row = rows[*localIt];
        const QByteArray body = dumpJson(m_codec->encode(row));
        const qint64 revision = store.revisionOf(row);
        std::optional<QString> etag;
        std::optional<QString> uploadError;
        const QString path = recordPath(id);
        try {
            etag = co_await cloudOp([&] { return backend().uploadBytes(body, path); });
        } catch (const CloudRateLimitedException &) {
            throw;
        } catch (const std::exception &error) {
            UnifiedLog::warn(kTag, QStringLiteral("推送失败跳过 %1: %2").arg(id, QString::fromUtf8(error.what())));
            uploadError = errorTypeName(error);
        }
        if (uploadError) {
            decision(id, QStringLiteral("upload_error"), *uploadError);
            continue;
        }
        co_await store.markSynced(id, etag, revision);
        decision(id, QStringLiteral("push"), reason);
        ++counts.pushed;
    }

    counts.remote = int(remote.size());
    counts.local = int(rows.size());
    co_return counts;
}

} // namespace morvik
