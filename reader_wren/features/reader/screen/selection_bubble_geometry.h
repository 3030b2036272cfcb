#pragma once

#include "features/reader/selection_data.h"

#include <QPointF>
#include <QRectF>

namespace wren {

// Where the selection menu goes for a selection, in window coordinates.
struct SelectionBubbleLayout
{
    double menuWidth = 0;
    double estimatedHeight = 0;
    bool above = false;
    double menuTop = 0;
    double menuLeft = 0;
    // From the menu's left edge to the arrow's left edge.
    double arrowOffset = 0;
};

namespace SelectionBubbleGeometry {

constexpr double kHandleWidth = 38;
constexpr double kHandleHeight = 48;
constexpr double kMenuHeight = 50;
constexpr double kStripHeight = 44;

double menuWidth(double windowWidth);
double estimatedHeight(SelectionMenuMode mode);
SelectionBubbleLayout layout(double windowWidth, double windowHeight, const QRectF &selection, double topInset,
                             double bottomInset, SelectionMenuMode mode);

// The 38 × 48 boxes of the two drag handles.
QRectF startHandleBox(const QPointF &startPoint);
QRectF endHandleBox(const QPointF &endPoint, double endLineHeight);
// The point a handle drag reports, from the pointer's window position and the
// place inside the handle's box where the drag began.
QPointF draggedPoint(bool isStart, const QPointF &global, const QPointF &dragOrigin);

// The wavy underline of the style strip's third type, as the control and end
// points of its quadratic segments, in an area w × h.
struct WavySegment
{
    QPointF control;
    QPointF end;
};
QList<WavySegment> wavyLine(double width, double height);

} // namespace SelectionBubbleGeometry

} // namespace wren
