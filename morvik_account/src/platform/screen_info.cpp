/*
 * Copies the primary screen's geometry and scale into a plain value; without a screen, the
 * rectangles stay null and the ratio 1.0.
 */
#include "screen_info.h"

#include <QGuiApplication>
#include <QScreen>

namespace morvik {

ScreenGeometry QtScreenInfo::primary() const
{
    ScreenGeometry result;
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        result.geometry = screen->geometry();
        result.availableGeometry = screen->availableGeometry();
        result.devicePixelRatio = screen->devicePixelRatio();
    }
    return result;
}

} // namespace morvik
