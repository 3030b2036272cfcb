#pragma once

#include "utils/ordered_json.h"

#include <QByteArray>
#include <QColor>
#include <QString>

#include <optional>
#include <vector>

namespace wren {

// A highlight as the reader page draws it; the enumerations by name.
struct PageHighlightEntry
{
    QString id;
    QString cfiRange;
    QString type;   // "straight", "wavy" or "marker"
    QString color;  // "red", "purple", "blue", "green" or "yellow"
    QString text;
    std::optional<QString> note; // the last note's content
    QString origin; // "manual", "query" or "chapter"

    // The page's drawing style: underlines for straight and wavy, the marker
    // colour for blue and green markers, yellow for every other marker.
    QString style() const;
    morvik::OrderedJson toJson() const;
};

// A chapter-thought highlight's position and its number of notes.
struct PageChapterEntry
{
    QString cfi;
    int count = 1;
};

// The script texts that drive the reader page. Every argument is encoded by the
// JSON writer, never pasted in: a book's text or a search query cannot break
// out of its string.
namespace ReaderPageCalls {

constexpr qsizetype kBookChunkBytes = 1024 * 1024;

QString beginBookBytes(qint64 length);
QString appendBookBytes(const QByteArray &chunk);
QString finishBookBytes(const morvik::OrderedJson &options, const std::optional<QString> &startCfi,
                        const std::optional<QString> &locations, const std::optional<QString> &pageTable);
QString loadHighlights(const std::vector<PageHighlightEntry> &highlights);
QString updateChapterEntries(const std::vector<PageChapterEntry> &entries);
QString applyReaderOptions(const morvik::OrderedJson &options);
QString addHighlight(const PageHighlightEntry &highlight);
QString removeHighlight(const QString &cfiRange, const QString &id);
QString clearSelection();
QString goToLocation(const QString &target);
QString jumpToTarget(const QString &target);
QString searchBook(const QString &query);
QString prevPage();
QString nextPage();
QString startHandleDrag(const QString &handle);
QString updateHandleDrag(double x, double y);
QString endHandleDrag(double x, double y);
QString cancelHandleDrag();
// Paints the page's own background, "#rrggbb" in lower case.
QString setBackground(const QColor &color);

// A JSON value as a JavaScript expression.
QString jsValue(const morvik::OrderedJson &value);

} // namespace ReaderPageCalls

} // namespace wren
