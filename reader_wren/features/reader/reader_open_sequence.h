#pragma once

#include "features/library/models/highlight.h"
#include "reader_book_cache.h"
#include "reader_options.h"
#include "reader_page_calls.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

namespace wren {

// What the page needs to show one book.
struct ReaderOpenRequest
{
    QString bookPath;
    ReaderOptions options;
    std::optional<QString> startCfi;
    QList<Highlight> highlights;
};

// The highlight entry the page draws for `highlight`.
PageHighlightEntry pageEntryOf(const Highlight &highlight);
// Chapter-thought highlights with notes, in list order.
std::vector<PageChapterEntry> chapterEntriesOf(const QList<Highlight> &highlights);

// Hands the book to the page once its load completed: its length, its bytes in
// base64 chunks of at most 1 MiB (one chunk held at a time), the options with
// the start position and both caches, then the highlights and chapter entries
// when there are any. Each call is awaited before the next; a failure (an
// unreadable file, a call the page rejects) ends the sequence with an error.
QCoro::Task<> runOpenSequence(std::function<QCoro::Task<>(QString)> send, ReaderOpenRequest request,
                              ReaderBookCache cache, QString bookId);

} // namespace wren
