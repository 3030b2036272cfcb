#pragma once

#include <QRect>
#include <QSize>

namespace morvik {

struct ScreenGeometry
{
    QRect geometry;           // logical pixels
    QRect availableGeometry;  // without panels and docks
    qreal devicePixelRatio = 1.0;
};

// Facts about the screens the window may live on.
class ScreenInfo
{
public:
    virtual ~ScreenInfo() = default;
    virtual ScreenGeometry primary() const = 0;
};

class QtScreenInfo final : public ScreenInfo
{
public:
    ScreenGeometry primary() const override;
};

} // namespace morvik
