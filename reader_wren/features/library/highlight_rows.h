#pragma once

#include "core/database/database_rows.h"
#include "models/highlight.h"

namespace wren {

// How highlights, notes and AI threads map to their table rows. The book id is
// the one given, not the value's own; names are stored for the enumerations.
HighlightsCompanion rowOf(const QString &bookId, const Highlight &highlight);
HighlightNotesCompanion rowOf(const QString &highlightId, const HighlightNote &note);
HighlightAiThreadsCompanion rowOf(const QString &highlightId, const AiThread &thread);

// Rows read back: unknown enumeration names take their fallbacks, and a thread
// whose message list cannot be decoded loads without messages.
Highlight highlightOf(const HighlightRow &row);
HighlightNote noteOf(const HighlightNoteRow &row);
AiThread threadOf(const HighlightAiThreadRow &row, qint64 nowMs);

} // namespace wren
