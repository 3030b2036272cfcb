/*
 * Copies the app theme's colours into the kit's shared palette, field by field.
 */
#include "kit_palette.h"

#include "core/theme/app_theme.h"
#include "ui/widgets/ui_palette.h"

namespace wren {

namespace {
void apply(const AppTheme &theme)
{
    const ThemeColors &colors = theme.colors();
    morvik::UiPalette::Colors kit;
    kit.dark = theme.isDark();
    kit.primary = colors.primary;
    kit.onPrimary = colors.onPrimary;
    kit.surface = colors.surface;
    kit.onSurface = colors.onSurface;
    kit.secondaryText = colors.onSurfaceVariant;
    kit.error = colors.error;
    morvik::UiPalette::instance().apply(kit);
}
} // namespace

void bindKitPalette(AppTheme &theme)
{
    apply(theme);
    // The lambda holds the theme by reference; the connection ends when either the theme or the
    // palette is destroyed.
    QObject::connect(&theme, &AppTheme::changed, &morvik::UiPalette::instance(), [&theme] { apply(theme); });
}

} // namespace wren
