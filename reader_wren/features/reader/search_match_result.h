#pragma once

#include "utils/ordered_json.h"

#include <QString>

namespace wren {

// One hit of a full-text search, in the EPUB reader and the PDF reader alike.
struct SearchMatchResult
{
    QString cfi;
    QString excerpt;

    static SearchMatchResult fromJson(const morvik::OrderedJson &map);
    bool operator==(const SearchMatchResult &) const = default;
};

} // namespace wren
