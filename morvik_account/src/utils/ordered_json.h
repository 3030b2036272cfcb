#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace morvik {

// Stored and wire formats keep their keys in insertion order and write doubles
// with a decimal point ("1.0"): nlohmann's ordered_json does both.
using OrderedJson = nlohmann::ordered_json;

inline std::string toStd(const QString &text)
{
    return text.toStdString();
}

inline QString toQString(const std::string &text)
{
    return QString::fromStdString(text);
}

// Compact one-line encoding. Invalid UTF-8 inside strings is replaced, never thrown.
QByteArray dumpJson(const OrderedJson &value);
std::string dumpJsonString(const OrderedJson &value);

// Writing a value back and every reader that walks one recurse once per level,
// so parseJson refuses documents nested deeper than this: outside text cannot
// then exhaust the stack.
constexpr int kMaxJsonDepth = 512;

// Parses text into a JSON value; nullopt on any syntax error or deeper nesting.
std::optional<OrderedJson> parseJson(const QByteArray &text);
std::optional<OrderedJson> parseJson(const std::string &text);

// The string at `key` of an object, or `fallback` when missing or not a string.
QString jsonText(const OrderedJson &object, const char *key, const QString &fallback = {});

} // namespace morvik
