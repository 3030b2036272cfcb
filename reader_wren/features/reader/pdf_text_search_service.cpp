/*
 * Finds a phrase in the pages of an open PDF and cuts a short excerpt around each hit. search
 * trims the query, loads one page after another and hands its text to extractMatchesFromText,
 * which knows nothing of other pages. Hits gather in one list that is reported whole each time, so
 * a receiver must replace its earlier list, not append to it.
 */
#include "pdf_text_search_service.h"

#include "features/reader/pdf_locator.h"
#include "utils/text_cut.h"

#include <QCoro/QCoroTimer>

#include <algorithm>
#include <chrono>
#include <optional>

namespace wren {

namespace {

bool isBlank(QChar c)
{
    // Qt does not count U+FEFF as white space, so it is named here.
    return c.isSpace() || c == QChar(0xFEFF);
}

// Every run of white space as one blank, so a phrase broken across lines still matches.
QString collapseWhitespace(const QString &text)
{
    QString collapsed;
    collapsed.reserve(text.size());
    bool inRun = false;
    for (const QChar c : text) {
        if (isBlank(c)) {
            if (!inRun) {
                collapsed.append(u' ');
            }
            inRun = true;
        } else {
            collapsed.append(c);
            inRun = false;
        }
    }
    return collapsed;
}

bool splitsSurrogatePair(const QString &text, qsizetype at)
{
    // The position is a cut between two units; a cut at either end of the text splits nothing.
    return at > 0 && at < text.size() && text.at(at).isLowSurrogate() && text.at(at - 1).isHighSurrogate();
}

} // namespace

QList<SearchMatchResult> PdfTextSearchService::extractMatchesFromText(const QString &pageText, const QString &query,
                                                                      int pageNumber)
{
    QList<SearchMatchResult> hits;
    if (query.isEmpty()) {
        return hits;
    }
    const QString text = collapseWhitespace(pageText);
    const QString cfi = PdfLocator::encodePage(pageNumber);
    const QString prefix = QStringLiteral("第 %1 页 · ").arg(pageNumber);
    qsizetype from = 0;
    while (hits.size() < kMaxHitsPerPage) {
        // Matched on the page's own text: folding case never changes its length
        // here, so the excerpt's bounds stay on the hit.
        const qsizetype at = text.indexOf(query, from, Qt::CaseInsensitive);
        if (at < 0) {
            break;
        }
        qsizetype start = std::max<qsizetype>(0, at - kExcerptContext);
        qsizetype end = std::min(text.size(), at + query.size() + kExcerptContext);
        // An excerpt never starts or ends on half a character.
        if (splitsSurrogatePair(text, start)) {
            --start;
        }
        if (splitsSurrogatePair(text, end)) {
            ++end;
        }
        QString excerpt = prefix;
        if (start > 0) {
            excerpt += u'…';
        }
        excerpt += morvik::trimUnicode(text.mid(start, end - start));
        if (end < text.size()) {
            excerpt += u'…';
        }
        hits.append(SearchMatchResult{cfi, excerpt});
        // Going on behind the hit keeps hits from overlapping: "aa" is found twice in "aaaa", at 0
        // and 2.
        from = at + query.size();
    }
    return hits;
}

// The parameters are taken by value because the coroutine outlives the call's arguments when it
// suspends; the shared pointer keeps the document alive meanwhile.
QCoro::Task<> PdfTextSearchService::search(std::shared_ptr<PdfDocument> document, CancellationTest isCancelled,
                                           ResultCallback onResults, QString query)
{
    const QString needle = morvik::trimUnicode(query);
    if (needle.isEmpty()) {
        onResults({});
        co_return;
    }
    QList<SearchMatchResult> hits;
    const int pageCount = document->pageCount();
    for (int index = 0; index < pageCount; ++index) {
        if (isCancelled()) {
            co_return;
        }
        // Declared outside the try block, so a failed load leaves it empty and the loop goes on.
        QList<SearchMatchResult> found;
        try {
            const QString text = co_await document->plainText(index);
            if (isCancelled()) {
                co_return;
            }
            found = extractMatchesFromText(text, needle, index + 1);
        } catch (const std::exception &) {
            // A page that cannot be read holds no hits; the others still count.
        }
        if (!found.isEmpty()) {
            hits.append(found);
            onResults(hits);
            // Tested after a whole page was added, so the list can pass the limit a little: 199
            // hits plus 3 make 202.
            if (hits.size() >= kHitLimit) {
                co_return;
            }
        }
        // Gives the event loop a turn after indexes 9, 19 and so on, even if page loads finish
        // without suspending.
        if (index % kPagesPerYield == kPagesPerYield - 1) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        }
    }
    if (!isCancelled()) {
        onResults(hits);
    }
}

} // namespace wren
