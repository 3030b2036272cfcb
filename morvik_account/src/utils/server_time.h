#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace morvik {

// A date-time as the maker's servers write it: "YYYY-MM-DD", optionally
// followed by "T" or one space and "HH:MM", ":SS", and one to six fraction
// digits after "." or ","; then optionally "Z" or an offset "+HH:MM", "+HHMM"
// or "+HH". Without a zone the time is local time. The result is in local
// time; nullopt for anything else (Qt's own ISO reader refuses a space and
// more than three fraction digits, both of which the servers send).
std::optional<QDateTime> parseServerTime(const QString &text);

} // namespace morvik
