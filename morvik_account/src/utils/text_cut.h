#pragma once

#include <QString>

namespace morvik {

// The first `maxUnits` UTF-16 code units of `text`, one fewer when the cut would
// fall between the two halves of a surrogate pair: a cut never leaves half a
// character behind.
QString cutAtCodePoint(const QString &text, qsizetype maxUnits);

// Removes Unicode white space at both ends, including U+3000 and the byte-order
// mark U+FEFF, which QString::trimmed() keeps.
QString trimUnicode(const QString &text);

} // namespace morvik
