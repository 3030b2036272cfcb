#pragma once

#include "utils/ordered_json.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <stdexcept>

namespace wren {

// A stored or received JSON value has a missing required member or a member of
// the wrong kind. The message names the member, never its content.
class FormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Readers of one member of a JSON object. "Optional" readers treat a missing
// member and null alike; every reader throws FormatError for a value of the
// wrong kind, so a record is either decoded whole or not at all.
namespace JsonFields {

QString requireText(const morvik::OrderedJson &object, const char *key);
std::optional<QString> optionalText(const morvik::OrderedJson &object, const char *key);
qint64 requireInt(const morvik::OrderedJson &object, const char *key);
std::optional<qint64> optionalInt(const morvik::OrderedJson &object, const char *key);
// Any JSON number, integers included.
std::optional<double> optionalNumber(const morvik::OrderedJson &object, const char *key);
std::optional<bool> optionalBool(const morvik::OrderedJson &object, const char *key);
// The array under `key`, or nullptr when missing or null.
const morvik::OrderedJson *optionalArray(const morvik::OrderedJson &object, const char *key);

// A date-time from epoch milliseconds (see storedTime); FormatError outside the
// range of representable dates (more than 8.64e15 ms from the epoch).
QDateTime timeFromMs(qint64 ms, const char *key);

} // namespace JsonFields

// A stored time as it is read: kept in UTC, which costs nothing to make; what
// shows it converts to local time then. Making a local time for every row of a
// large library looked the time zone up each time.
inline QDateTime storedTime(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

// Epoch milliseconds of `time`, or null when it is not set.
morvik::OrderedJson msOrNull(const std::optional<QDateTime> &time);

} // namespace wren
