#pragma once

#include "features/ai/models/ai_thread.h"
#include "utils/ordered_json.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace wren {

enum class HighlightType { marker, straight, wavy };
enum class HighlightColor { red, purple, blue, green, yellow };
enum class HighlightOrigin { manual, query, chapter };

QString highlightTypeName(HighlightType type);
QString highlightColorName(HighlightColor color);
QString highlightOriginName(HighlightOrigin origin);
// Parsing never fails: an unknown type is a marker, an unknown colour yellow,
// an unknown origin manual.
HighlightType highlightTypeFromString(const std::optional<QString> &name);
HighlightColor highlightColorFromString(const std::optional<QString> &name);
HighlightOrigin highlightOriginFromString(const std::optional<QString> &name);
// The opaque colour every view paints a highlight colour in.
QColor highlightDisplayColor(HighlightColor color);

// A note ("想法") on a highlight.
struct HighlightNote
{
    QString id;
    QString content;
    QDateTime createdAt;
    std::optional<QDateTime> updatedAt;

    // "note-" and the epoch milliseconds, moved on past every id this process
    // handed out before, so that notes made in one millisecond differ.
    static QString newId(qint64 nowMs);

    HighlightNote copyWith(QString newContent, std::optional<QDateTime> newUpdatedAt) const;
    morvik::OrderedJson toJson() const;
    static HighlightNote fromJson(const morvik::OrderedJson &json, qint64 nowMs);

    bool operator==(const HighlightNote &) const = default;
};

// A marked passage of a book with its notes, AI threads, style and anchor health.
struct Highlight
{
    QString id;
    QString bookId;
    QString cfiRange;
    QString text;
    std::optional<QString> prefix;
    std::optional<QString> suffix;
    QString chapterTitle;
    double percentage = 0;
    HighlightType type = HighlightType::marker;
    HighlightColor color = HighlightColor::yellow;
    QList<HighlightNote> notes;
    HighlightOrigin origin = HighlightOrigin::manual;
    QList<AiThread> aiThreads;
    QString anchorStatus = QStringLiteral("ok");
    qint64 errorCount = 0;
    QDateTime createdAt;
    std::optional<QDateTime> updatedAt;

    struct Changes
    {
        std::optional<QList<AiThread>> aiThreads;
        std::optional<HighlightColor> color;
        std::optional<QList<HighlightNote>> notes;
        std::optional<HighlightOrigin> origin;
        std::optional<HighlightType> type;
        std::optional<QDateTime> updatedAt;
    };
    // Fields not given keep their value; updatedAt cannot be cleared this way.
    Highlight copyWith(const Changes &changes) const;

    // Contents of the notes that are not blank, as stored.
    QStringList noteContents() const;
    std::optional<QString> note() const;
    std::optional<AiThread> latestThread() const;
    bool hasExplanation() const { return !aiThreads.isEmpty(); }
    bool hasNote() const;
    bool needsAnchorRepair() const { return anchorStatus != QStringLiteral("ok"); }

    morvik::OrderedJson toJson() const;
    // Reads the current form and the older ones ("style", a single "note");
    // FormatError for a missing required member or a member of the wrong kind.
    static Highlight fromJson(const morvik::OrderedJson &json, qint64 nowMs);

    bool operator==(const Highlight &) const = default;
};

} // namespace wren
