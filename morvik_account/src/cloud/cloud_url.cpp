/*
 * Takes server addresses apart with QUrl, to compare them, show them or pull out embedded logins.
 * Each function works on its own copy of the text and shares no state with the others.
 */
#include "cloud_url.h"

#include <QHostAddress>
#include <QUrl>

namespace morvik {

std::optional<QString> uriHostOf(const QString &text, bool assumeHttps)
{
    QString candidate = text;
    if (assumeHttps && !candidate.startsWith(QLatin1String("http"))) {
        candidate.prepend(QLatin1String("https://"));
    }
    const QUrl url(candidate);
    if (!url.isValid()) {
        return std::nullopt;
    }
    // A valid text without a host gives an empty string, not nullopt.
    return url.host().toLower();
}

QString redactedUrl(const QString &text)
{
    QUrl url(text.trimmed());
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        return text;
    }
    url.setUserInfo({});
    url.setQuery(QString());
    url.setFragment(QString());
    return url.toString();
}

QString normalizedEndpoint(const QString &text)
{
    const QString trimmed = text.trimmed();
    const QUrl url(trimmed.contains(QLatin1String("://")) ? trimmed : QStringLiteral("https://") + trimmed);
    if (!url.isValid() || url.host().isEmpty()) {
        return trimmed;
    }
    const QString scheme = url.scheme().toLower();
    QUrl identity;
    identity.setScheme(scheme);
    identity.setHost(url.host().toLower());
    const int defaultPort = scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1;
    if (url.port() != defaultPort) {
        identity.setPort(url.port());
    }
    // The path stays percent-encoded, which keeps "%2F" apart from "/". StrictMode below is needed
    // for that: the default mode of setPath would encode the "%" again.
    QString path = url.adjusted(QUrl::NormalizePathSegments).path(QUrl::FullyEncoded);
    while (path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    identity.setPath(path, QUrl::StrictMode);
    return identity.toString(QUrl::FullyEncoded);
}

std::optional<AddressCredentials> addressCredentials(const QString &text)
{
    const QUrl url(text.trimmed());
    if (!url.isValid() || url.scheme().isEmpty() || url.userInfo().isEmpty()) {
        return std::nullopt;
    }
    return AddressCredentials{url.userName(QUrl::FullyDecoded), url.password(QUrl::FullyDecoded)};
}

QString withoutUserInfo(const QString &text)
{
    // Returns early so that QUrl does not respell an address that has nothing to remove.
    if (!addressCredentials(text)) {
        return text;
    }
    QUrl url(text.trimmed());
    url.setUserInfo({});
    return url.toString();
}

std::optional<QString> plainHttpWarning(const QString &address)
{
    const QUrl url(address.trimmed());
    if (!url.isValid() || url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0) {
        return std::nullopt;
    }
    const QString host = url.host();
    // A host that is no IP literal makes a null QHostAddress, which is not loopback; no name is
    // looked up.
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || QHostAddress(host).isLoopback()) {
        return std::nullopt;
    }
    return QStringLiteral("该地址使用 http 明文传输，账号、密码和同步数据可能被他人截获，建议改用 https");
}

QString collapsedSlashes(QString path)
{
    // One pass may leave new pairs: "///" becomes "//", then "/".
    while (path.contains(QLatin1String("//"))) {
        path.replace(QLatin1String("//"), QLatin1String("/"));
    }
    return path;
}

} // namespace morvik
