/*
 * Sets the application's default font at a fixed pixel size, which, unlike points, does not follow
 * the screen's logical DPI.
 */
#include "app_fonts.h"

#include <QFont>
#include <QGuiApplication>

namespace wren {

void installAppFonts()
{
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("LXGW WenKai")});
    font.setPixelSize(14);
    font.setHintingPreference(QFont::PreferNoHinting);
    QGuiApplication::setFont(font);
}

} // namespace wren
