#pragma once

#include "core/pdf_engine/pdf_rect.h"

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace wren {

// Where a single tap on a page lands.
enum class PdfTapRegion { left, center, right };

// The geometry of a page on screen: the cropped view's enlargement, where a
// tap lands, and the selection handles' boxes. Pure, so the QML page and the
// tests agree on every number.
class PdfPageLayout : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // A crop that keeps this much of both sides is not worth enlarging for.
    static constexpr double kCropKeepsEnough = 0.94;
    static constexpr double kMaxCropScale = 1.85;
    static constexpr double kZoomedAbove = 1.02;
    static constexpr double kDoubleTapScale = 2.2;
    static constexpr double kMinHandleLine = 12;
    static constexpr double kMaxHandleLine = 36;

    struct Crop
    {
        double scale = 1;
        // The point that keeps its place, in normalised page coordinates.
        QPointF anchor{0.5, 0.5};
    };

    using QObject::QObject;

    // The enlargement that moves the white margins out of view; scale 1 when
    // there is no crop or it would hardly help.
    static Crop cropFor(const std::optional<PdfRect> &crop);
    // The rectangle the whole page is drawn at so that the cropped part fills `box`.
    static QRectF croppedPageRect(const std::optional<PdfRect> &crop, QSizeF box);
    Q_INVOKABLE static QRectF pageRectInBox(QRectF crop, bool cropOn, double boxWidth, double boxHeight);

    // A tap at `x` of a slot `width` wide: the outer quarters turn pages.
    static PdfTapRegion tapRegion(double x, double width);
    Q_INVOKABLE static int tapRegionAt(double x, double width) { return int(tapRegion(x, width)); }

    // A drag handle's box for a line box given in normalised coordinates on a
    // page box of `box` pixels: the start handle hangs above the line's
    // bottom-left corner, the end handle below its top-right corner.
    Q_INVOKABLE static QRectF handleBox(bool start, QRectF line, double boxWidth, double boxHeight);
    static double handleLineLength(QRectF line, double boxHeight);
};

} // namespace wren
