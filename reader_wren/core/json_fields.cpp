/*
 * Reads typed members out of a JSON object when records are decoded. The readers share one lookup,
 * which folds a missing member and null into nullptr, and then check the value's kind before
 * converting it, so the text "5" is refused where an integer is expected. The two require readers
 * build on the optional ones and turn an empty result into a FormatError.
 */
#include "json_fields.h"

namespace wren {

using morvik::OrderedJson;

namespace JsonFields {

namespace {

// Even the optional readers throw when `object` is not an object. The pointer refers into
// `object`, so it holds only while that stays alive and unchanged.
const OrderedJson *member(const OrderedJson &object, const char *key)
{
    if (!object.is_object()) {
        throw FormatError("expected a JSON object");
    }
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

[[noreturn]] void wrongKind(const char *key, const char *expected)
{
    throw FormatError(std::string("member \"") + key + "\" is not " + expected);
}

// Signed and unsigned values both count as integers, but an unsigned one above the qint64 maximum
// would turn negative when converted: 9223372036854775807 passes, 9223372036854775808 is refused.
// A float such as 1.0 is refused too.
bool fitsInt64(const OrderedJson &value)
{
    return value.is_number_integer()
        && !(value.is_number_unsigned() && value.get<quint64>() > quint64(std::numeric_limits<qint64>::max()));
}

} // namespace

std::optional<QString> optionalText(const OrderedJson &object, const char *key)
{
    const OrderedJson *value = member(object, key);
    if (!value) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        wrongKind(key, "text");
    }
    return morvik::toQString(value->get<std::string>());
}

QString requireText(const OrderedJson &object, const char *key)
{
    std::optional<QString> text = optionalText(object, key);
    if (!text) {
        throw FormatError(std::string("member \"") + key + "\" is missing");
    }
    return *text;
}

std::optional<qint64> optionalInt(const OrderedJson &object, const char *key)
{
    const OrderedJson *value = member(object, key);
    if (!value) {
        return std::nullopt;
    }
    if (!fitsInt64(*value)) {
        wrongKind(key, "an integer");
    }
    return value->get<qint64>();
}

qint64 requireInt(const OrderedJson &object, const char *key)
{
    std::optional<qint64> number = optionalInt(object, key);
    if (!number) {
        throw FormatError(std::string("member \"") + key + "\" is missing");
    }
    return *number;
}

std::optional<double> optionalNumber(const OrderedJson &object, const char *key)
{
    const OrderedJson *value = member(object, key);
    if (!value) {
        return std::nullopt;
    }
    if (!value->is_number()) {
        wrongKind(key, "a number");
    }
    return value->get<double>();
}

std::optional<bool> optionalBool(const OrderedJson &object, const char *key)
{
    const OrderedJson *value = member(object, key);
    if (!value) {
        return std::nullopt;
    }
    if (!value->is_boolean()) {
        wrongKind(key, "a boolean");
    }
    return value->get<bool>();
}

const OrderedJson *optionalArray(const OrderedJson &object, const char *key)
{
    const OrderedJson *value = member(object, key);
    if (value && !value->is_array()) {
        wrongKind(key, "a list");
    }
    return value;
}

QDateTime timeFromMs(qint64 ms, const char *key)
{
    // 100,000,000 days of 86,400,000 ms on either side of the epoch; both ends are still accepted.
    constexpr qint64 kLimit = 8'640'000'000'000'000;
    if (ms > kLimit || ms < -kLimit) {
        throw FormatError(std::string("member \"") + key + "\" is outside the range of dates");
    }
    return storedTime(ms);
}

} // namespace JsonFields

// The null written for an unset time reads back as nullopt through optionalInt.
OrderedJson msOrNull(const std::optional<QDateTime> &time)
{
    return time ? OrderedJson(time->toMSecsSinceEpoch()) : OrderedJson(nullptr);
}

} // namespace wren
