/*
 * Builds the results for refused and failed passes, and flattens a finished result into a session
 * record that carries only the type and host label of its credential.
 */
#include "sync_result.h"

#include "cloud/cloud_url.h"

namespace morvik {

SyncResult SyncResult::busy()
{
    return SyncResult{QStringLiteral("busy"), 0, 0, 0, 0, 0, QStringLiteral("上一次同步还在进行")};
}

SyncResult SyncResult::failure(QString trigger, qint64 ms, QString error)
{
    return SyncResult{std::move(trigger), 0, 0, 0, 0, ms, std::move(error)};
}

SyncSessionRecord SyncSessionRecord::from(const SyncResult &result, const QDateTime &startedAt,
                                          const CloudCredential &credential)
{
    return SyncSessionRecord{startedAt,     result.ms,     result.trigger, backendLabel(credential), result.ok(),
                             result.pulled, result.pushed, result.skipped, result.error};
}

QString SyncSessionRecord::backendLabel(const CloudCredential &credential)
{
    const QString host = credential.host();
    if (host.isEmpty()) {
        return credential.type();
    }
    // Text that uriHostOf() gives no value for is shown whole, while an empty host leaves the type
    // alone.
    const QString name = uriHostOf(host, false).value_or(host);
    return name.isEmpty() ? credential.type() : credential.type() + QStringLiteral(" · ") + name;
}

} // namespace morvik
