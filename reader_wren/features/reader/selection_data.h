#pragma once

#include "features/library/models/highlight.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

namespace wren {

enum class SelectionMenuMode { quickActions, highlightStyle };

// The reader's one current selection: a fresh page selection or a tapped
// highlight. Immutable: a change builds a new record.
struct SelectionData
{
    static constexpr double kDefaultLineHeight = 24.0;

    QString text;
    QString cfiRange;
    std::optional<QString> prefix;
    std::optional<QString> suffix;
    QRectF rect; // web view coordinates, logical pixels
    std::optional<QPointF> startPoint;
    double startLineHeight = kDefaultLineHeight;
    bool startVisible = true;
    std::optional<QPointF> endPoint;
    double endLineHeight = kDefaultLineHeight;
    bool endVisible = true;
    std::optional<QString> highlightId;
    bool isHighlighted = false;
    HighlightType highlightType = HighlightType::marker;
    HighlightColor highlightColor = HighlightColor::yellow;
    QList<HighlightNote> notes;
    SelectionMenuMode menuMode = SelectionMenuMode::quickActions;

    bool operator==(const SelectionData &) const = default;
};

} // namespace wren
