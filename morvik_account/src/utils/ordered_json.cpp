/*
 * Converts between JSON text and values without throwing on malformed input. Both parseJson
 * overloads end in parseRange, which measures the nesting before the parser builds anything.
 * Failures come back as nullopt, and jsonText likewise answers a wrong type with its fallback.
 */
#include "ordered_json.h"

namespace morvik {

std::string dumpJsonString(const OrderedJson &value)
{
    return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

QByteArray dumpJson(const OrderedJson &value)
{
    return QByteArray::fromStdString(dumpJsonString(value));
}

namespace {

// Counts brackets outside strings; text that is not JSON at all is left to the parser.
bool withinDepth(const char *begin, const char *end)
{
    int depth = 0;
    bool inString = false;
    for (const char *p = begin; p < end; ++p) {
        if (inString) {
            if (*p == '\\') {
                // Skips the escaped character, so that \" does not end the string.
                ++p;
            } else if (*p == '"') {
                inString = false;
            }
            continue;
        }
        if (*p == '"') {
            inString = true;
        } else if (*p == '[' || *p == '{') {
            // Depth 512 still passes and 513 is refused. Brackets inside strings never reach this
            // count.
            if (++depth > kMaxJsonDepth) {
                return false;
            }
        } else if (*p == ']' || *p == '}') {
            --depth;
        }
    }
    return true;
}

std::optional<OrderedJson> parseRange(const char *begin, const char *end)
{
    if (!withinDepth(begin, end)) {
        return std::nullopt;
    }
    // With exceptions switched off, a syntax error yields a discarded value, which has to be
    // tested for before use.
    OrderedJson value = OrderedJson::parse(begin, end, nullptr, false);
    if (value.is_discarded()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<OrderedJson> parseJson(const std::string &text)
{
    return parseRange(text.data(), text.data() + text.size());
}

std::optional<OrderedJson> parseJson(const QByteArray &text)
{
    return parseRange(text.constData(), text.constData() + text.size());
}

QString jsonText(const OrderedJson &object, const char *key, const QString &fallback)
{
    if (!object.is_object()) {
        return fallback;
    }
    auto it = object.find(key);
    // A JSON null also gives the fallback, whereas an empty string is returned as it is.
    if (it == object.end() || !it->is_string()) {
        return fallback;
    }
    return toQString(it->get<std::string>());
}

} // namespace morvik
