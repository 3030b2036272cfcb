#pragma once

#include "cloud/cloud_credential.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace morvik {

// What happens to a synced local record whose remote file is gone.
enum class MissingRemotePolicy {
    // It was deleted on another device: delete it here and keep a tombstone.
    tombstone,
    // Upload it again.
    selfHeal,
};

enum class SyncPhase { idle, syncing, ok, failed };

// The outcome of one pass.
struct SyncResult
{
    QString trigger;
    // Remote records applied locally.
    int pulled = 0;
    // Records uploaded.
    int pushed = 0;
    // Remote files not downloaded because their etag was the local row's.
    int skipped = 0;
    // Local records turned into tombstones because their remote file was gone.
    int removed = 0;
    qint64 ms = 0;
    // nullopt on success.
    std::optional<QString> error;

    bool ok() const { return !error.has_value(); }

    // Returned at once by a pass asked for while another pass of the engine runs.
    static SyncResult busy();
    // A failed pass: the counts of a failed pass are always zero.
    static SyncResult failure(QString trigger, qint64 ms, QString error);

    bool operator==(const SyncResult &) const = default;
};

// The sync state the engines publish to the host.
struct SyncUiState
{
    SyncPhase phase = SyncPhase::idle;
    // The finished pass for ok and failed.
    std::optional<SyncResult> result;
    // Indicators show no spinner for quiet passes.
    bool quiet = false;

    static SyncUiState idle() { return {}; }

    bool operator==(const SyncUiState &) const = default;
};

// One finished pass, as reported to the host's session log.
struct SyncSessionRecord
{
    QDateTime startedAt;
    qint64 ms = 0;
    QString trigger;
    // "webdav · dav.example.com", "s3", "baidu".
    QString backend;
    bool ok = false;
    int pulled = 0;
    int pushed = 0;
    int skipped = 0;
    std::optional<QString> error;

    static SyncSessionRecord from(const SyncResult &result, const QDateTime &startedAt,
                                  const CloudCredential &credential);
    // The credential's type, then " · " and the host name of its host text
    // when it has one ("https://dav.example.com/dav" → "webdav · dav.example.com";
    // an S3 endpoint written without a scheme gives just "s3").
    static QString backendLabel(const CloudCredential &credential);
};

} // namespace morvik
