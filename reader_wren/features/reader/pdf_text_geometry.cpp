/*
 * Turns the characters and boxes of a PDF page into lines for selecting, answers hit tests and
 * judges whether a page's text can be used. normalizePdfRect brings a box into the space the other
 * geometry works in, where y grows downwards and tolerances are fractions of the page, so they do
 * not change with zoom. sortInReadingOrder groups characters into lines, and
 * mergeCharRectsIntoLines relies on that order. A degenerate rectangle means "no box": sorting,
 * merging and character hit tests skip it. The two garbling checks differ in scale: a page needs
 * many matches, a selection one.
 */
#include "pdf_text_geometry.h"

#include "features/reader/pdf_locator.h"
#include "utils/text_cut.h"

#include <QRegularExpression>
#include <QStringView>

#include <algorithm>
#include <cmath>

namespace wren {

namespace {

struct PlacedChar
{
    PdfVisualChar visual;
    // Position in the engine's order: the tie-break of every sort.
    int index = 0;
    double centreY = 0;
    double height = 0;
};

struct Line
{
    std::vector<PlacedChar> chars;
    // Running sums let the means follow each added character without walking the line again. The
    // means divide by the number of characters, so a new line must receive its first one before
    // they are asked for.
    double centreSum = 0;
    double heightSum = 0;

    double meanCentre() const { return centreSum / double(chars.size()); }
    double meanHeight() const { return heightSum / double(chars.size()); }

    void add(PlacedChar c)
    {
        centreSum += c.centreY;
        heightSum += c.height;
        chars.push_back(c);
    }
};

double centreY(const PdfRect &rect)
{
    return (rect.top + rect.bottom) / 2;
}

bool isSentenceMark(QChar c)
{
    switch (c.unicode()) {
    case u'。':
    case u'！':
    case u'？':
    case u'；':
    case u'\n':
    case u'\r':
    case u'.':
    case u'!':
    case u'?':
    case u';':
        return true;
    default:
        return false;
    }
}

bool isCjkIdeograph(char32_t c)
{
    return c >= 0x4E00 && c <= 0x9FFF;
}

bool isCjkPunctuation(char32_t c)
{
    static const QString set = QStringLiteral("，。！？；：“”‘’《》（）、—…");
    // A QChar holds one UTF-16 unit; without the range test the cast would cut a code point above
    // 0xFFFF down to an unrelated character.
    return c <= 0xFFFF && set.contains(QChar(char16_t(c)));
}

bool isBadCodePoint(char32_t c)
{
    return c == 0xFFFD || (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r');
}

// Garbling of an old PDF without a character map: ASCII symbols glued to ideographs, or runs of them.
const QRegularExpression &garbledPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"([\x{4E00}-\x{9FFF}][!#$%*+"&'()]|[!#$%*+"&'()][\x{4E00}-\x{9FFF}]|[$%&#]{2,})"));
    return pattern;
}

const QRegularExpression &brokenCmapPattern()
{
    // One match decides here, so a lone symbol must stand between two ideographs: "中#文" matches,
    // while "中#" at the end of a text does not, though it matches the pattern for whole pages.
    static const QRegularExpression pattern(QStringLiteral(R"([\x{4E00}-\x{9FFF}][!#$%*+][\x{4E00}-\x{9FFF}]|[!#$%]{2,})"));
    return pattern;
}

bool containsIdeograph(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return isCjkIdeograph(c.unicode()); });
}

} // namespace

PdfRect PdfTextGeometry::normalizePdfRect(const PdfCharBox &box, double pageWidth, double pageHeight)
{
    // Written so that NaN fails every test.
    if (!(pageWidth > 0) || !(pageHeight > 0)) {
        return {};
    }
    // PDF y grows upwards, so a proper box has its top above its bottom in value as well.
    if (!(box.left < box.right) || !(box.top > box.bottom)) {
        return {};
    }
    const auto unit = [](double value) { return std::clamp(value, 0.0, 1.0); };
    // The flip measures y from the page's top: on a page 800 high, a box from 780 down to 760
    // becomes 0.025 to 0.05. Clamping trims a box that hangs over an edge and flattens one wholly
    // outside, which then comes back as the zero rectangle.
    const PdfRect rect{unit(box.left / pageWidth), unit((pageHeight - box.top) / pageHeight),
                       unit(box.right / pageWidth), unit((pageHeight - box.bottom) / pageHeight)};
    return rect.isDegenerate() ? PdfRect{} : rect;
}

std::pair<std::vector<PdfRect>, QString> PdfTextGeometry::sortInReadingOrder(const QString &text,
                                                                              const std::vector<PdfRect> &rects)
{
    // When text and boxes differ in length, the surplus of the longer one is ignored.
    const qsizetype count = std::min(text.size(), qsizetype(rects.size()));
    std::vector<PlacedChar> kept;
    kept.reserve(std::size_t(count));
    for (qsizetype i = 0; i < count; ++i) {
        const QChar c = text.at(i);
        const PdfRect &rect = rects[std::size_t(i)];
        if (c == u'\r' || c == u'\n' || rect.isDegenerate()) {
            continue;
        }
        kept.push_back(PlacedChar{PdfVisualChar{c, rect}, int(i), centreY(rect), rect.height()});
    }
    if (kept.empty()) {
        return {};
    }
    // Going down the page by centre lets the loop below build lines from the top and look at the
    // newest ones first.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const PlacedChar &a, const PlacedChar &b) { return a.centreY < b.centreY; });

    std::vector<Line> lines;
    for (const PlacedChar &c : kept) {
        Line *target = nullptr;
        for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
            // This is 70 percent of the average of the two heights, but at least 0.007. With a
            // line and a character both 0.02 high, centres up to 0.014 apart share the line, which
            // keeps small marks and raised characters with their neighbours.
            const double tolerance = std::max((line->meanHeight() + c.height) * 0.35, 0.007);
            const double difference = c.centreY - line->meanCentre();
            if (std::abs(difference) <= tolerance) {
                target = &*line;
                break;
            }
            // Lines further back were begun no lower than this one, so the search ends here. The
            // tolerance is tested first, so very large type can still join across more than 0.05.
            if (difference > 0.05) {
                break;
            }
        }
        if (!target) {
            // The pointer is used up before lines can grow again, which could move its elements.
            target = &lines.emplace_back();
        }
        target->add(c);
    }

    // A line's mean shifts as characters join it, so the order in which lines were begun need not
    // be the order of their final centres.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Line &a, const Line &b) { return a.meanCentre() < b.meanCentre(); });
    std::pair<std::vector<PdfRect>, QString> result;
    result.first.reserve(kept.size());
    result.second.reserve(qsizetype(kept.size()));
    for (Line &line : lines) {
        std::sort(line.chars.begin(), line.chars.end(), [](const PlacedChar &a, const PlacedChar &b) {
            if (a.visual.rect.left != b.visual.rect.left) {
                return a.visual.rect.left < b.visual.rect.left;
            }
            // std::sort does not keep equal elements in order, so the index has to settle equal
            // left edges.
            return a.index < b.index;
        });
        for (const PlacedChar &c : line.chars) {
            result.first.push_back(c.visual.rect);
            result.second.append(c.visual.character);
        }
    }
    return result;
}

std::vector<PdfRect> PdfTextGeometry::mergeCharRectsIntoLines(const std::vector<PdfRect> &rects)
{
    std::vector<PdfRect> lines;
    std::optional<PdfRect> current;
    for (const PdfRect &next : rects) {
        if (next.isDegenerate()) {
            continue;
        }
        if (!current) {
            current = next;
            continue;
        }
        const double dy = std::abs(centreY(next) - centreY(*current));
        // current is the union of the boxes joined so far, so its centre and height describe the
        // growing line, not its last character.
        const double average = (current->height() + next.height()) * 0.5;
        const double tolerance = std::max(average * 0.65, 0.008);
        // A line also ends when the next box jumps back to the left by more than 1.5 average
        // heights, even if its centre is close enough. With an average height of 0.02, the limits
        // are 0.013 down or up and 0.03 back.
        if (dy > tolerance || next.left < current->left - 1.5 * average) {
            lines.push_back(*current);
            current = next;
        } else {
            current = PdfRect{std::min(current->left, next.left), std::min(current->top, next.top),
                              std::max(current->right, next.right), std::max(current->bottom, next.bottom)};
        }
    }
    if (current) {
        lines.push_back(*current);
    }
    return lines;
}

std::optional<int> PdfTextGeometry::hitTestCharIndex(const std::vector<PdfRect> &rects, QPointF point,
                                                     double maxDistance)
{
    // Starting at the limit with a strict comparison leaves out a box exactly maxDistance away,
    // and the first of several equally near boxes wins.
    double best = maxDistance;
    std::optional<int> answer;
    const double x = point.x();
    const double y = point.y();
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const PdfRect &r = rects[i];
        if (r.isDegenerate()) {
            continue;
        }
        // Right and bottom edges are excluded, so a point on the edge two boxes share belongs to
        // the right or lower one. A box that holds the point wins at once over a near one found
        // earlier.
        if (r.left <= x && x < r.right && r.top <= y && y < r.bottom) {
            return int(i);
        }
        const double dx = x < r.left ? r.left - x : (x > r.right ? x - r.right : 0.0);
        const double dy = y < r.top ? r.top - y : (y > r.bottom ? y - r.bottom : 0.0);
        const double distance = std::sqrt(dx * dx + dy * dy);
        if (distance < best) {
            best = distance;
            answer = int(i);
        }
    }
    return answer;
}

std::optional<Highlight> PdfTextGeometry::hitTestHighlight(const QList<Highlight> &highlights, QPointF point)
{
    constexpr double kSlop = 0.008;
    // Walked from the back, so where highlights overlap the one later in the list is returned.
    for (auto highlight = highlights.crbegin(); highlight != highlights.crend(); ++highlight) {
        if (highlight->origin == HighlightOrigin::chapter) {
            continue;
        }
        for (const PdfRect &r : PdfLocator::parseRects(highlight->cfiRange)) {
            if (r.left - kSlop <= point.x() && point.x() < r.right + kSlop && r.top - kSlop <= point.y()
                && point.y() < r.bottom + kSlop) {
                return *highlight;
            }
        }
    }
    return std::nullopt;
}

std::pair<int, int> PdfTextGeometry::expandInitialSelection(const QString &text, int index)
{
    if (text.isEmpty()) {
        return {0, 0};
    }
    const int last = int(text.size()) - 1;
    // A press outside the text counts as one on its first or last character. The pressed character
    // is not tested itself, so a pressed sentence mark is part of the selection.
    const int pressed = std::clamp(index, 0, last);
    int start = pressed;
    for (int step = 0; step < 6 && start > 0 && !isSentenceMark(text.at(start - 1)); ++step) {
        --start;
    }
    int end = pressed;
    for (int step = 0; step < 12 && end < last && !isSentenceMark(text.at(end + 1)); ++step) {
        ++end;
    }
    // In "你好。今天天气很好。" a press at 5 gives {3, 8}, between the two full stops. Empty text gives {0,
    // 0}, the same as a text of one character, so a caller has to tell them apart.
    return {start, end};
}

PdfPageTextHealth PdfTextGeometry::evaluatePageTextHealth(const QString &text)
{
    const QString trimmed = morvik::trimUnicode(text);
    if (trimmed.isEmpty()) {
        return PdfPageTextHealth::noTextLayer;
    }
    int bad = 0;
    int cjk = 0;
    int punctuation = 0;
    for (const char32_t c : QStringView(trimmed).toUcs4()) {
        if (isBadCodePoint(c)) {
            ++bad;
        } else if (isCjkIdeograph(c)) {
            ++cjk;
        } else if (isCjkPunctuation(c)) {
            ++punctuation;
        }
    }
    if (bad >= 3) {
        return PdfPageTextHealth::brokenEncoding;
    }
    // At most two bad characters are left at this point. One in 60 (0.0167) condemns the page, one
    // in 70 (0.0143) does not; below 20 units the share says too little.
    if (trimmed.size() >= 20 && double(bad) / double(trimmed.size()) > 0.015) {
        return PdfPageTextHealth::brokenEncoding;
    }
    if (cjk >= 20) {
        int matches = 0;
        for (auto it = garbledPattern().globalMatch(trimmed); it.hasNext(); it.next()) {
            ++matches;
        }
        // Symbols next to ideographs also occur in sound text, so ordinary Chinese punctuation
        // counts against garbling: with 4 such marks it takes 9 matches, with none 5 are enough.
        if (matches >= 5 && (punctuation < 2 || matches > 2 * punctuation)) {
            return PdfPageTextHealth::brokenEncoding;
        }
    }
    return PdfPageTextHealth::ok;
}

bool PdfTextGeometry::looksLikeBrokenCmap(const QString &text)
{
    // Without an ideograph, symbol runs such as "$$$$" in Latin text or code are not taken for
    // garbling.
    if (text.size() < 4 || !containsIdeograph(text)) {
        return false;
    }
    return brokenCmapPattern().match(text).hasMatch();
}

} // namespace wren
