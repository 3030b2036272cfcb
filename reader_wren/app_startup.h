#pragma once


#include <QString>
#include <QUrl>

#include <optional>

namespace wren {

// The package's build number as a decimal integer; 1 when missing or not a
// plain integer ("1.2", "").
int parseBuildNumber(const QString &text);

// The OAuth ticket of a "reader://oauth?ticket=…" link (scheme and host compared
// without case); nullopt for any other link, a link without a ticket, or none.
std::optional<QString> oauthTicketOf(const std::optional<QUrl> &link);

} // namespace wren
