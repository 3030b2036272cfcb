#pragma once

#include "core/pdf_engine/pdf_document.h"
#include "features/reader/search_match_result.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace wren {

// Full-text search over every page of an open PDF. Hits are reported page by
// page as the list grows; a search stops at its caller's cancellation test,
// which it asks before and after each page load.
class PdfTextSearchService
{
public:
    PdfTextSearchService() = delete;

    static constexpr int kMaxHitsPerPage = 3;
    static constexpr int kHitLimit = 200;
    static constexpr int kExcerptContext = 24;
    // Pages searched between two turns of the event loop.
    static constexpr int kPagesPerYield = 10;

    using CancellationTest = std::function<bool()>;
    // All hits so far, in page order.
    using ResultCallback = std::function<void(const QList<SearchMatchResult> &)>;

    // Reports after each page that adds hits and once more at the end (not after
    // a cancellation, nor after the stop at kHitLimit, whose report already holds
    // every hit). A blank query reports one empty list and loads nothing. Pages
    // that fail to load are skipped; the search itself never throws.
    static QCoro::Task<> search(std::shared_ptr<PdfDocument> document, CancellationTest isCancelled,
                                ResultCallback onResults, QString query);

    // At most kMaxHitsPerPage hits of `query` in one page's text, matched without
    // regard to case on the text itself, with excerpts "第 N 页 · …context…".
    static QList<SearchMatchResult> extractMatchesFromText(const QString &pageText, const QString &query,
                                                           int pageNumber);
};

} // namespace wren
