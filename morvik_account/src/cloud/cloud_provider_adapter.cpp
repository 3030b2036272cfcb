/*
 * Display helpers that a provider adapter gets by default: one shortens an account name, the other
 * reduces a credential's address to its host.
 */
#include "cloud_provider_adapter.h"

#include "cloud_url.h"

namespace morvik {

QString CloudProviderAdapter::maskAccount(const QString &account) const
{
    const qsizetype length = account.size();
    if (length == 0) {
        return {};
    }
    if (length <= 4) {
        return account.left(1) + QStringLiteral("***");
    }
    qsizetype at = account.indexOf(QLatin1Char('@'));
    // No "@", one too early or one in last place: the last two characters are kept instead.
    if (at < 2 || at > length - 2) {
        at = length - 2;
    }
    return account.left(2) + QStringLiteral("***") + account.mid(at);
}

QString CloudProviderAdapter::hostOf(const CloudCredential &credential) const
{
    const QString host = credential.host();
    if (host.isEmpty()) {
        return {};
    }
    return uriHostOf(host, true).value_or(host);
}

} // namespace morvik
