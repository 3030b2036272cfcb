/*
 * Turns loosely typed JSON values into C++ values: the lenient readers test the value's type,
 * convert it, and give the caller's fallback when no rule fits. Numbers go through numberValue and
 * truncated, integer text through decimalText, and these answer nullopt rather than wrap or
 * overflow. jsonStrictText is the exception, since it throws on a wrong type.
 */
#include "json_readers.h"

#include "utils/text_cut.h"

#include <cmath>
#include <limits>

namespace morvik {

namespace {

// Truncates toward zero when the result fits a qint64.
std::optional<qint64> truncated(double value)
{
    // NaN compares false against both limits below, so without this test it would reach the cast,
    // which is undefined for such a value.
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    const double whole = std::trunc(value);
    // 2^63 is exactly representable; every double below it fits.
    constexpr double kLimit = 9223372036854775808.0;
    // The range is half open: -2^63 itself fits a qint64 and passes, 2^63 does not. The check must
    // come before the cast, which is undefined outside the range.
    if (whole >= kLimit || whole < -kLimit) {
        return std::nullopt;
    }
    return static_cast<qint64>(whole);
}

std::optional<qint64> numberValue(const OrderedJson &value)
{
    // is_number_integer also holds for unsigned values, so they are excluded here and get their
    // own range check below; a direct read as qint64 could turn a huge one negative.
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        return value.get<qint64>();
    }
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<quint64>();
        if (unsignedValue > quint64(std::numeric_limits<qint64>::max())) {
            return std::nullopt;
        }
        return qint64(unsignedValue);
    }
    if (value.is_number_float()) {
        return truncated(value.get<double>());
    }
    return std::nullopt;
}

std::optional<qint64> decimalText(const QString &text)
{
    bool ok = false;
    const qint64 parsed = text.toLongLong(&ok, 10);
    if (ok) {
        return parsed;
    }
    return std::nullopt;
}

} // namespace

const OrderedJson &jsonMember(const OrderedJson &object, const char *key)
{
    // One shared null serves for a missing key and a non-object alike, so lookups can be chained.
    // Otherwise the result refers into `object` and is valid only while that stays alive and
    // unmodified.
    static const OrderedJson null;
    if (!object.is_object()) {
        return null;
    }
    const auto found = object.find(key);
    return found == object.end() ? null : *found;
}

bool jsonHas(const OrderedJson &object, const char *key)
{
    return object.is_object() && object.contains(key);
}

qint64 jsonInt(const OrderedJson &value, qint64 fallback)
{
    if (value.is_number()) {
        return numberValue(value).value_or(fallback);
    }
    if (value.is_string()) {
        const QString text = trimUnicode(toQString(value.get<std::string>()));
        if (const auto whole = decimalText(text)) {
            return *whole;
        }
        // Text such as "12.9" fails as an integer, reads as a real and gives 12;
        // "9223372036854775808" is too big for the first try, becomes 2^63 as a real and ends in
        // the fallback.
        bool ok = false;
        const double real = text.toDouble(&ok);
        if (ok) {
            return truncated(real).value_or(fallback);
        }
    }
    return fallback;
}

bool jsonBool(const OrderedJson &value, bool fallback)
{
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    if (value.is_number()) {
        // 0.5 counts as true, and so does 2, though the text "2" matches neither list below and
        // gives the fallback.
        return value.get<double>() != 0.0;
    }
    if (value.is_string()) {
        const QString text = trimUnicode(toQString(value.get<std::string>())).toLower();
        if (text == QLatin1String("true") || text == QLatin1String("1")) {
            return true;
        }
        if (text == QLatin1String("false") || text == QLatin1String("0")) {
            return false;
        }
    }
    return fallback;
}

QString jsonString(const OrderedJson &value, const QString &fallback)
{
    if (value.is_null()) {
        return fallback;
    }
    if (value.is_string()) {
        return toQString(value.get<std::string>());
    }
    return toQString(dumpJsonString(value));
}

std::optional<OrderedJson> jsonMap(const OrderedJson &value)
{
    if (value.is_object()) {
        return value;
    }
    return std::nullopt;
}

std::vector<OrderedJson> jsonMapList(const OrderedJson &value)
{
    std::vector<OrderedJson> maps;
    if (!value.is_array()) {
        return maps;
    }
    for (const OrderedJson &element : value) {
        if (element.is_object()) {
            maps.push_back(element);
        }
    }
    return maps;
}

qint64 jsonDecimalInt(const OrderedJson &value, qint64 fallback)
{
    if (value.is_number()) {
        return numberValue(value).value_or(fallback);
    }
    if (value.is_string()) {
        // There is no second try as a real here: "12.9" gives the fallback, where jsonInt gives
        // 12.
        return decimalText(toQString(value.get<std::string>())).value_or(fallback);
    }
    return fallback;
}

bool jsonFlag(const OrderedJson &value, bool fallback)
{
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    if (value.is_number()) {
        return value.get<double>() != 0.0;
    }
    if (value.is_string()) {
        const QString text = toQString(value.get<std::string>()).toLower();
        if (text == QLatin1String("true") || text == QLatin1String("1")) {
            return true;
        }
        if (text == QLatin1String("false") || text == QLatin1String("0")) {
            return false;
        }
    }
    return fallback;
}

QString jsonStrictText(const OrderedJson &object, const char *key)
{
    const OrderedJson &value = jsonMember(object, key);
    if (value.is_null()) {
        return {};
    }
    if (!value.is_string()) {
        throw JsonFormatError(std::string("\"") + key + "\" is not text");
    }
    return toQString(value.get<std::string>());
}

} // namespace morvik
