#pragma once

#include <QByteArrayView>

#include <optional>
#include <vector>

namespace wren {

// One element of a JSON array: its text and, when it is an object, the text of
// the value of the member asked for (nullopt when it has none).
struct JsonElementText
{
    QByteArrayView text;
    std::optional<QByteArrayView> member;
};

// The elements of a JSON document that is one array, found with a single
// forward pass that follows only strings and brackets, each with the value of
// its first member named `memberKey`: each element can then be parsed, or kept
// as it is, on its own, and a large member left out of the parse without being
// read again. Nullopt when the text is not one array. The elements' own syntax
// is not checked here (their parser does); an object whose members cannot be
// told apart has no member found.
std::optional<std::vector<JsonElementText>> jsonArrayElements(QByteArrayView text, QByteArrayView memberKey);

} // namespace wren
