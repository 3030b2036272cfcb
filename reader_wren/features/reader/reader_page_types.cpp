/*
 * Converts JSON from the reader page into contents entries and search hits: labels and excerpts
 * lose surrounding whitespace, while hrefs and cfis stay exactly as received.
 */
#include "reader_page_types.h"

#include "utils/text_cut.h"

namespace wren {

namespace {
QString textMember(const morvik::OrderedJson &map, const char *key, bool trim)
{
    const QString text = morvik::jsonText(map, key);
    return trim ? morvik::trimUnicode(text) : text;
}
} // namespace

TocItem TocItem::fromJson(const morvik::OrderedJson &map)
{
    TocItem item;
    item.href = textMember(map, "href", false);
    item.label = textMember(map, "label", true);
    const auto subitems = map.find("subitems");
    // A missing or non-array value leaves the entry without children; array elements that are not
    // objects are skipped, and the others are read recursively in order.
    if (subitems != map.end() && subitems->is_array()) {
        for (const auto &child : *subitems) {
            if (child.is_object()) {
                item.subitems.append(fromJson(child));
            }
        }
    }
    return item;
}

SearchMatchResult SearchMatchResult::fromJson(const morvik::OrderedJson &map)
{
    return {textMember(map, "cfi", false), textMember(map, "excerpt", true)};
}

} // namespace wren
