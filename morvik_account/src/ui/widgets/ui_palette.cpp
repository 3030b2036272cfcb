/*
 * Shares one static palette between C++ and QML; create() marks it as C++-owned so that no engine
 * deletes it.
 */
#include "ui_palette.h"

#include <QQmlEngine>

namespace morvik {

UiPalette &UiPalette::instance()
{
    static UiPalette palette;
    return palette;
}

UiPalette *UiPalette::create(QQmlEngine *, QJSEngine *)
{
    QQmlEngine::setObjectOwnership(&instance(), QQmlEngine::CppOwnership);
    return &instance();
}

void UiPalette::apply(const Colors &colors)
{
    m_colors = colors;
    Q_EMIT changed();
}

} // namespace morvik
