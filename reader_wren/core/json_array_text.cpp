#include "json_array_text.h"

#include <cstring>

namespace wren {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

const char *skipSpace(const char *at, const char *end)
{
    while (at < end && isSpace(*at)) {
        ++at;
    }
    return at;
}

// Past the closing quote of the string that starts at `at`; nullptr when it never closes.
const char *skipString(const char *at, const char *end)
{
    ++at;
    while (at < end) {
        const auto *quote = static_cast<const char *>(std::memchr(at, '"', size_t(end - at)));
        if (!quote) {
            return nullptr;
        }
        // The quote is escaped when an odd number of backslashes precedes it.
        const char *back = quote;
        while (back > at && back[-1] == '\\') {
            --back;
        }
        if ((quote - back) % 2 == 0) {
            return quote + 1;
        }
        at = quote + 1;
    }
    return nullptr;
}

// Past the value that starts at `at`, which ends before a ',' or a closing
// bracket at its own level; nullptr when the brackets do not close.
const char *skipValue(const char *at, const char *end)
{
    int depth = 0;
    while (at < end) {
        const char c = *at;
        if (c == '"') {
            at = skipString(at, end);
            if (!at) {
                return nullptr;
            }
            continue;
        }
        if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (depth == 0) {
                return at;
            }
            --depth;
        } else if (c == ',' && depth == 0) {
            return at;
        }
        ++at;
    }
    return depth == 0 ? at : nullptr;
}

const char *trimEnd(const char *start, const char *end)
{
    while (end > start && isSpace(end[-1])) {
        --end;
    }
    return end;
}

// At the closing brace of the object that starts at `at`, its members read as
// `"name": value` pairs; the value of the first one named `key` goes to
// `member`. Nullptr when the members are not such pairs.
const char *skipMembers(const char *at, const char *end, QByteArrayView key, std::optional<QByteArrayView> &member)
{
    at = skipSpace(at + 1, end);
    if (at < end && *at == '}') {
        return at;
    }
    while (true) {
        at = skipSpace(at, end);
        if (at >= end || *at != '"') {
            return nullptr;
        }
        const char *nameEnd = skipString(at, end);
        if (!nameEnd) {
            return nullptr;
        }
        const QByteArrayView name(at + 1, nameEnd - 1);
        at = skipSpace(nameEnd, end);
        if (at >= end || *at != ':') {
            return nullptr;
        }
        const char *valueStart = skipSpace(at + 1, end);
        at = skipValue(valueStart, end);
        if (!at || at >= end) {
            return nullptr;
        }
        if (!member && name == key) {
            member = QByteArrayView(valueStart, trimEnd(valueStart, at));
        }
        if (*at == '}') {
            return at;
        }
        if (*at != ',') {
            return nullptr;
        }
        ++at;
    }
}

} // namespace

std::optional<std::vector<JsonElementText>> jsonArrayElements(QByteArrayView text, QByteArrayView memberKey)
{
    const char *at = skipSpace(text.begin(), text.end());
    const char *const end = text.end();
    if (at >= end || *at != '[') {
        return std::nullopt;
    }
    std::vector<JsonElementText> elements;
    at = skipSpace(at + 1, end);
    if (at < end && *at == ']') {
        return skipSpace(at + 1, end) == end ? std::optional(elements) : std::nullopt;
    }
    while (true) {
        at = skipSpace(at, end);
        const char *start = at;
        std::optional<QByteArrayView> member;
        if (at < end && *at == '{') {
            if (const char *brace = skipMembers(at, end, memberKey, member)) {
                // What follows the brace up to the separator belongs to the
                // element, as it would without the members being told apart.
                at = brace + 1;
            }
        }
        at = skipValue(at, end);
        if (!at || at >= end || (*at != ',' && *at != ']')) {
            return std::nullopt;
        }
        const char *stop = trimEnd(start, at);
        if (stop == start) {
            return std::nullopt;
        }
        elements.push_back(JsonElementText{QByteArrayView(start, stop), member});
        if (*at == ']') {
            return skipSpace(at + 1, end) == end ? std::optional(elements) : std::nullopt;
        }
        ++at;
    }
}

} // namespace wren
