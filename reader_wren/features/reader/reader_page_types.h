#pragma once

#include "features/reader/search_match_result.h"
#include "utils/ordered_json.h"

#include <QList>
#include <QString>

namespace wren {

// A contents entry as the reader page (or a PDF outline) gives it.
struct TocItem
{
    QString href;
    QString label;
    QList<TocItem> subitems;

    static TocItem fromJson(const morvik::OrderedJson &map);
    bool operator==(const TocItem &) const = default;
};

// How far a whole-book search has got. The hit lists of one search grow chapter
// by chapter; a search that reached the cap of hits stops early and names the
// chapter where its list was cut.
struct SearchProgress
{
    QString query;
    bool complete = true;
    int searchedChapters = 0;
    int totalChapters = 0;
    // Empty unless the list was cut: the chapter where the search stopped.
    QString cutAtHref;
    QString cutAtTitle;

    bool wasCut() const { return !cutAtHref.isEmpty() || !cutAtTitle.isEmpty(); }
    bool operator==(const SearchProgress &) const = default;
};

// A link the page offers to preview in place.
struct LinkPreviewData
{
    QString target;
    QString title;
    QString html;
    bool truncated = false;

    bool operator==(const LinkPreviewData &) const = default;
};

// The page's verdict on one stored highlight's anchor.
struct AnchorCheckResult
{
    QString id;
    bool ok = true;
    QString reason;

    bool operator==(const AnchorCheckResult &) const = default;
};

} // namespace wren
