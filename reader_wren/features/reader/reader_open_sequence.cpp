/*
 * Turns one open request into a series of script calls passed to `send`, and the order of awaits
 * is the protocol. The page learns the length first, then gets the bytes, and only then the call
 * that ends the transfer; highlights follow, because they refer to positions in the book. The two
 * entry builders reduce stored highlights to what those last calls carry.
 */
#include "reader_open_sequence.h"

#include "log/unified_log.h"

#include <QFile>

#include <stdexcept>

namespace wren {

PageHighlightEntry pageEntryOf(const Highlight &highlight)
{
    // Only the last note goes to the page. Without notes the field is nullopt, which stays
    // distinct from a note with empty text.
    return {highlight.id,
            highlight.cfiRange,
            highlightTypeName(highlight.type),
            highlightColorName(highlight.color),
            highlight.text,
            highlight.notes.isEmpty() ? std::nullopt : std::optional<QString>(highlight.notes.last().content),
            highlightOriginName(highlight.origin)};
}

std::vector<PageChapterEntry> chapterEntriesOf(const QList<Highlight> &highlights)
{
    std::vector<PageChapterEntry> entries;
    for (const Highlight &highlight : highlights) {
        if (highlight.origin == HighlightOrigin::chapter && !highlight.notes.isEmpty()) {
            entries.push_back({highlight.cfiRange, int(highlight.notes.size())});
        }
    }
    return entries;
}

// The parameters are taken by value so that they live in the coroutine frame across each
// suspension, whatever the caller destroys meanwhile.
QCoro::Task<> runOpenSequence(std::function<QCoro::Task<>(QString)> send, ReaderOpenRequest request,
                              ReaderBookCache cache, QString bookId)
{
    const std::optional<QString> locations = cache.readLocations();
    const std::optional<QString> pageTable = cache.readPageTable();

    QFile book(request.bookPath);
    if (!book.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("无法读取书籍文件：" + book.errorString().toStdString());
    }
    const qint64 length = book.size();
    co_await send(ReaderPageCalls::beginBookBytes(length));
    qint64 offset = 0;
    while (offset < length) {
        // With the 1 MiB limit, a 2.5 MiB book is read as 1, 1 and 0.5 MiB.
        const QByteArray chunk = book.read(std::min<qint64>(length - offset, ReaderPageCalls::kBookChunkBytes));
        if (chunk.isEmpty()) {
            break;
        }
        co_await send(ReaderPageCalls::appendBookBytes(chunk));
        offset += chunk.size();
    }
    book.close();

    co_await send(ReaderPageCalls::finishBookBytes(request.options.toJsObject(), request.startCfi, locations, pageTable));

    if (!request.highlights.isEmpty()) {
        std::vector<PageHighlightEntry> entries;
        for (const Highlight &highlight : request.highlights) {
            entries.push_back(pageEntryOf(highlight));
        }
        co_await send(ReaderPageCalls::loadHighlights(entries));
        // Sent even if no highlight qualifies; the page then receives an empty list.
        co_await send(ReaderPageCalls::updateChapterEntries(chapterEntriesOf(request.highlights)));
    }
    morvik::UnifiedLog::debug(QStringLiteral("Reader"), QStringLiteral("book handed to the page: ") + bookId);
}

} // namespace wren
