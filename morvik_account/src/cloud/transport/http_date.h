#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace morvik {

// An HTTP date in any of the three forms servers send: IMF-fixdate
// ("Sun, 06 Nov 1994 08:49:37 GMT"), the obsolete RFC 850 form
// ("Sunday, 06-Nov-94 08:49:37 GMT") and asctime ("Sun Nov  6 08:49:37 1994").
std::optional<QDateTime> parseHttpDate(const QString &text);

// A server's modification time: ISO 8601 first, then an HTTP date; nullopt
// for an empty or unreadable text.
std::optional<QDateTime> parseLastModified(const QString &text);

} // namespace morvik
