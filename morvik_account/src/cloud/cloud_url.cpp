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

std::optional<QString> plainHttpWarning(const QString &address)
{
    const QUrl url(address.trimmed());
    if (!url.isValid() || url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0) {
        return std::nullopt;
    }
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || QHostAddress(host).isLoopback()) {
        return std::nullopt;
    }
    return QStringLiteral("该地址使用 http 明文传输，账号、密码和同步数据可能被他人截获，建议改用 https");
}

QString collapsedSlashes(QString path)
{
    while (path.contains(QLatin1String("//"))) {
        path.replace(QLatin1String("//"), QLatin1String("/"));
    }
    return path;
}

} // namespace morvik
