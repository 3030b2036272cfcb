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

} // namespace

std::optional<std::vector<QByteArrayView>> jsonArrayElements(QByteArrayView text)
{
    const char *at = skipSpace(text.begin(), text.end());
    const char *const end = text.end();
    if (at >= end || *at != '[') {
        return std::nullopt;
    }
    std::vector<QByteArrayView> elements;
    at = skipSpace(at + 1, end);
    if (at < end && *at == ']') {
        return skipSpace(at + 1, end) == end ? std::optional(elements) : std::nullopt;
    }
    while (true) {
        at = skipSpace(at, end);
        const char *start = at;
        at = skipValue(at, end);
        if (!at || at >= end || (*at != ',' && *at != ']')) {
            return std::nullopt;
        }
        const char *stop = trimEnd(start, at);
        if (stop == start) {
            return std::nullopt;
        }
        elements.emplace_back(start, stop);
        if (*at == ']') {
            return skipSpace(at + 1, end) == end ? std::optional(elements) : std::nullopt;
        }
        ++at;
    }
}

std::optional<QByteArrayView> jsonMemberText(QByteArrayView object, QByteArrayView key)
{
    const char *const end = object.end();
    const char *at = skipSpace(object.begin(), end);
    if (at >= end || *at != '{') {
        return std::nullopt;
    }
    ++at;
    while (true) {
        at = skipSpace(at, end);
        if (at >= end || *at != '"') {
            return std::nullopt;
        }
        const char *nameEnd = skipString(at, end);
        if (!nameEnd) {
            return std::nullopt;
        }
        const QByteArrayView name(at + 1, nameEnd - 1);
        at = skipSpace(nameEnd, end);
        if (at >= end || *at != ':') {
            return std::nullopt;
        }
        const char *valueStart = skipSpace(at + 1, end);
        at = skipValue(valueStart, end);
        if (!at || at >= end) {
            return std::nullopt;
        }
        if (name == key) {
            return QByteArrayView(valueStart, trimEnd(valueStart, at));
        }
        if (*at != ',') {
            return std::nullopt;
        }
        ++at;
    }
}

} // namespace wren
