#include "app_startup.h"

#include <QUrlQuery>

namespace wren {

int parseBuildNumber(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 1;
}

std::optional<QString> oauthTicketOf(const std::optional<QUrl> &link)
{
    if (!link || link->scheme().toLower() != QLatin1String("reader") || link->host().toLower() != QLatin1String("oauth")) {
        return std::nullopt;
    }
    const QUrlQuery query(*link);
    if (!query.hasQueryItem(QStringLiteral("ticket"))) {
        return std::nullopt;
    }
    return query.queryItemValue(QStringLiteral("ticket"), QUrl::FullyDecoded);
}

} // namespace wren
