#pragma once

#include "utils/ordered_json.h"

#include <QString>

#include <optional>
#include <stdexcept>
#include <vector>

namespace morvik {

// A server or stored document had a member of a type its reader refuses.
class JsonFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The member `key` of `object`, or null when `object` is not an object or lacks it.
const OrderedJson &jsonMember(const OrderedJson &object, const char *key);
bool jsonHas(const OrderedJson &object, const char *key);

// Lenient readers of server JSON. A number that does not fit a 64-bit integer
// (or is not finite) is never cast: it gives the fallback.
//
// jsonInt: integers as they are; other numbers truncated toward zero; text is
// trimmed and read as an integer, else as a real; anything else the fallback.
qint64 jsonInt(const OrderedJson &value, qint64 fallback = 0);
// jsonBool: booleans; numbers are true unless 0; trimmed, lower-cased text
// "true"/"1" and "false"/"0"; anything else the fallback.
bool jsonBool(const OrderedJson &value, bool fallback = false);
// jsonString: null gives the fallback, text itself, any other value its text form.
QString jsonString(const OrderedJson &value, const QString &fallback = {});
// jsonMap: the object, or nullopt for anything else.
std::optional<OrderedJson> jsonMap(const OrderedJson &value);
// jsonMapList: the object elements of a list, in order; empty for anything else.
std::vector<OrderedJson> jsonMapList(const OrderedJson &value);

// Stricter integer reading used by stored and configuration records: integers,
// other numbers truncated toward zero, text holding exactly a decimal integer;
// anything else the fallback.
qint64 jsonDecimalInt(const OrderedJson &value, qint64 fallback);
// Configuration booleans: booleans; numbers true unless 0; lower-cased text
// "true"/"1" and "false"/"0" (not trimmed); anything else the fallback.
bool jsonFlag(const OrderedJson &value, bool fallback);
// A member that must be text or null; null and absent give the empty text,
// another type throws JsonFormatError naming the key.
QString jsonStrictText(const OrderedJson &object, const char *key);

} // namespace morvik
