/*
 * Places a selection's menu, arrow and drag handles from the selection's rectangle and the
 * window's size and insets. No state is kept: layout() builds on menuWidth() and
 * estimatedHeight(), while draggedPoint() works back from a handle box to a point. wavyLine()
 * stands apart and only yields curve points.
 */
#include "selection_bubble_geometry.h"

#include <algorithm>

namespace wren::SelectionBubbleGeometry {

double menuWidth(double windowWidth)
{
    return std::min(std::max(windowWidth - 28, 200.0), 336.0);
}

double estimatedHeight(SelectionMenuMode mode)
{
    return mode == SelectionMenuMode::quickActions ? 60 : 110;
}

SelectionBubbleLayout layout(double windowWidth, double windowHeight, const QRectF &selection, double topInset,
                             double bottomInset, SelectionMenuMode mode)
{
    SelectionBubbleLayout result;
    result.menuWidth = menuWidth(windowWidth);
    result.estimatedHeight = estimatedHeight(mode);
    const double minTop = topInset + 8;
    // The inner max keeps the bounds ordered in a short window; std::clamp is undefined when they
    // cross.
    const double top = std::clamp(selection.top(), minTop, std::max(minTop, windowHeight - bottomInset - 44));
    const double bottom = std::clamp(selection.bottom(), minTop, std::max(minTop, windowHeight - bottomInset - 8));
    const double left = windowWidth > 0 ? std::clamp(selection.left(), 0.0, windowWidth) : 0.0;
    const double centreX = left + selection.width() / 2;
    result.above = top - topInset > result.estimatedHeight + 12;
    // At height 60, a selection starting 73 below the inset puts the menu above; 73 - 60 - 8
    // leaves 5, so minTop raises that to 8.
    result.menuTop = result.above ? std::max(minTop, top - result.estimatedHeight - 8)
                                  : std::min(windowHeight - bottomInset - result.estimatedHeight - 8, bottom + 8);
    result.menuLeft = std::clamp(centreX - result.menuWidth / 2, 14.0, std::max(14.0, windowWidth - result.menuWidth - 14));
    // Follows the selection's centre after the menu is held at the margin: centre 60 with menuLeft
    // 14 gives 40.
    result.arrowOffset = std::clamp(centreX - result.menuLeft - 6, 16.0, std::max(16.0, result.menuWidth - 28));
    return result;
}

QRectF startHandleBox(const QPointF &startPoint)
{
    return {startPoint.x() - kHandleWidth / 2, startPoint.y() - kHandleHeight, kHandleWidth, kHandleHeight};
}

QRectF endHandleBox(const QPointF &endPoint, double endLineHeight)
{
    return {endPoint.x() - kHandleWidth / 2, endPoint.y() - endLineHeight, kHandleWidth, kHandleHeight};
}

QPointF draggedPoint(bool isStart, const QPointF &global, const QPointF &dragOrigin)
{
    // The end handle reports its box's top, which endHandleBox() puts one line height above the
    // end point.
    return {global.x() - dragOrigin.x() + kHandleWidth / 2, global.y() - dragOrigin.y() + (isStart ? kHandleHeight : 0)};
}

QList<WavySegment> wavyLine(double width, double height)
{
    QList<WavySegment> segments;
    const double middle = height / 2;
    bool up = true;
    for (double x = 0; x < width;) {
        // Width 8 ends segments at 3.2, 6.4 and 8; zero width gives none.
        const double next = std::min(x + 3.2, width);
        segments.append({{(x + next) / 2, middle + (up ? -1.4 : 1.4)}, {next, middle}});
        up = !up;
        x = next;
    }
    return segments;
}

} // namespace wren::SelectionBubbleGeometry
