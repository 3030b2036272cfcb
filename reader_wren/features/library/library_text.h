#pragma once

#include <QRegularExpression>
#include <QString>

namespace wren {

// White space as JavaScript's \s knows it: Unicode spaces, the ideographic
// space and the byte-order mark. QRegularExpression's \s alone misses some.
const QRegularExpression &scriptWhiteSpaceRuns();

// `text` without the characters that change how the text around them shows
// while showing nothing themselves: bidirectional embeddings, overrides,
// isolates and marks, and the zero-width spaces and joiners. A title made of
// them could pass for another book's or turn its neighbours around.
QString withoutInvisibleControls(QString text);

// Text taken from a book, fit to show: without invisible controls, each run of
// white space one blank, trimmed, and every other control character and the
// markup brackets "<" and ">" as "_". Text items render what looks like a tag
// as markup, pictures from local files included.
QString shownBookText(const QString &text);

} // namespace wren
