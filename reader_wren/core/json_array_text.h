#pragma once

#include <QByteArrayView>

#include <optional>
#include <vector>

namespace wren {

// The texts of the elements of a JSON document that is one array, found with a
// single forward pass that follows only strings and brackets: each element can
// then be parsed, or kept as it is, on its own. Nullopt when the text is not
// one array. The elements' own syntax is not checked here: their parser does.
std::optional<std::vector<QByteArrayView>> jsonArrayElements(QByteArrayView text);

// The text of the value of the member `key` of the JSON object `object`, found
// the same way; nullopt when the object has no such member or is not an object.
std::optional<QByteArrayView> jsonMemberText(QByteArrayView object, QByteArrayView key);

} // namespace wren
