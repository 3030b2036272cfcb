#pragma once

#include <QRegularExpression>

namespace wren {

// White space as JavaScript's \s knows it: Unicode spaces, the ideographic
// space and the byte-order mark. QRegularExpression's \s alone misses some.
const QRegularExpression &scriptWhiteSpaceRuns();

} // namespace wren
