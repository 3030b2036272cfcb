/*
 * Reads single members out of a wire record's JSON and gives each its own rule for absence:
 * nullopt, zero, false or the caller's fallback. The type checks sit in JsonFields and
 * truncatedNumber(), and the named readers add the key and the default.
 */
#include "wire_fields.h"

#include "cloud/engine/cloud_sync_engine.h"
#include "core/json_fields.h"

#include <cmath>

namespace wren {

using morvik::OrderedJson;

namespace WireFields {

std::optional<QString> recordId(const OrderedJson &object)
{
    const std::optional<QString> id = morvik::sync_detail::textForm(object, "id");
    if (!id || !isSafeRecordId(*id)) {
        return std::nullopt;
    }
    return id;
}

// An explicit null counts as absent, not as a wrong type.
std::optional<qint64> truncatedNumber(const OrderedJson &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return std::nullopt;
    }
    // An unsigned value above INT64_MAX would not fit in qint64; it fails this test, is no float
    // either, and so reaches the throw.
    if (it->is_number_integer() && !(it->is_number_unsigned() && it->get<quint64>() > quint64(INT64_MAX))) {
        return it->get<qint64>();
    }
    if (it->is_number_float()) {
        const double value = std::trunc(it->get<double>());
        // Converting a double outside the range of qint64 is undefined, and 9.2e18 lies just below
        // 2^63. Truncation goes toward zero, so -3.9 gives -3.
        if (std::isfinite(value) && std::abs(value) < 9.2e18) {
            return qint64(value);
        }
    }
    throw FormatError(std::string("member \"") + key + "\" is not a number");
}

qint64 revision(const OrderedJson &object)
{
    return truncatedNumber(object, "revision").value_or(0);
}

std::optional<QString> updatedAt(const OrderedJson &object)
{
    return JsonFields::optionalText(object, "updatedAt");
}

bool removed(const OrderedJson &object)
{
    return JsonFields::optionalBool(object, "removed").value_or(false);
}

QDateTime time(const OrderedJson &object, const char *key, qint64 fallbackMs)
{
    return JsonFields::timeFromMs(JsonFields::optionalInt(object, key).value_or(fallbackMs), key);
}

std::optional<QDateTime> optionalTime(const OrderedJson &object, const char *key)
{
    if (const std::optional<qint64> ms = JsonFields::optionalInt(object, key)) {
        return JsonFields::timeFromMs(*ms, key);
    }
    return std::nullopt;
}

} // namespace WireFields

} // namespace wren
