/*
 * Holds the fixed light and dark colour tables and decides which of them applies. The mode and the
 * desktop's preference both feed resolveDark(); a change of either goes through resolve(), which
 * swaps the table and emits signals only when the resulting brightness differs. The static
 * resolveDark() needs no theme object, so other code can reach the same decision.
 */
#include "app_theme.h"

#include "platform/system_color_scheme.h"

namespace wren {

namespace {
// Keeps the top byte as alpha, which QColor's plain QRgb constructor would ignore: 0xFFBC513B
// gives alpha 255, red 188, green 81, blue 59.
QColor argb(quint32 value)
{
    return QColor::fromRgba(value);
}
} // namespace

ThemeColors ThemeColors::light()
{
    ThemeColors c;
    c.primary = argb(0xFFBC513B);
    c.onPrimary = argb(0xFFFFFFFF);
    c.primaryContainer = argb(0xFFF9ECE9);
    c.onPrimaryContainer = argb(0xFF4A150C);
    c.surface = argb(0xFFFFFFFF);
    c.surfaceContainerLowest = argb(0xFFFFFFFF);
    c.surfaceContainerLow = argb(0xFFFAFAFA);
    c.surfaceContainer = argb(0xFFFAFAFA);
    c.surfaceContainerHigh = argb(0xFFF2F3F1);
    c.surfaceContainerHighest = argb(0xFFEBEDEA);
    c.onSurface = argb(0xFF171717);
    c.onSurfaceVariant = argb(0xFF5D6360);
    c.outline = argb(0xFFD6D9D6);
    // Roles the fixed table leaves to the seed palette: the tones a Material 3
    // palette of this seed gives them.
    c.outlineVariant = argb(0xFFD8C2BD);
    c.error = argb(0xFFD5483A);
    c.navigationBar = argb(0xFFFAF9F6);
    return c;
}

ThemeColors ThemeColors::dark()
{
    ThemeColors c;
    c.primary = argb(0xFFD9735E);
    c.onPrimary = argb(0xFF2D0A04);
    c.primaryContainer = argb(0xFF3D160F);
    c.onPrimaryContainer = argb(0xFFFADBD5);
    c.surface = argb(0xFF0D0D0D);
    c.surfaceContainerLowest = argb(0xFF0A0A0A);
    c.surfaceContainerLow = argb(0xFF1A1A1A);
    c.surfaceContainer = argb(0xFF1A1A1A);
    c.surfaceContainerHigh = argb(0xFF222422);
    c.surfaceContainerHighest = argb(0xFF2A2D2A);
    c.onSurface = argb(0xFFECECEC);
    c.onSurfaceVariant = argb(0xFFB9BFBB);
    c.outline = argb(0xFF3D433F);
    c.outlineVariant = argb(0xFF53433F);
    c.error = argb(0xFFFF9C90);
    c.navigationBar = argb(0xFF0D0D0D);
    return c;
}

AppTheme::AppTheme(morvik::SystemColorScheme *system, QObject *parent)
    : QObject(parent)
    , m_system(system)
{
    if (system) {
        connect(system, &morvik::SystemColorScheme::schemeChanged, this, &AppTheme::resolve);
    }
    // Set directly, not through resolve(): m_dark starts false, so a light result would return
    // early there and leave the colours unset.
    m_dark = resolveDark(m_mode, system);
    m_colors = m_dark ? ThemeColors::dark() : ThemeColors::light();
}

void AppTheme::setMode(ThemeMode mode)
{
    if (mode == m_mode) {
        return;
    }
    // Stored first because resolve() reads it. Going from System to Dark on a dark desktop changes
    // the mode but emits nothing.
    m_mode = mode;
    resolve();
}

bool AppTheme::resolveDark(ThemeMode mode, const morvik::SystemColorScheme *system)
{
    switch (mode) {
    case ThemeMode::Dark:
        return true;
    case ThemeMode::Light:
        return false;
    case ThemeMode::System:
        break;
    }
    // Without a desktop scheme, System mode means light.
    return system && system->isDark();
}

void AppTheme::resolve()
{
    const bool dark = resolveDark(m_mode, m_system);
    if (dark == m_dark) {
        return;
    }
    // Brightness and colours are both replaced before the signals, so a slot reading either one
    // sees the new theme.
    m_dark = dark;
    m_colors = dark ? ThemeColors::dark() : ThemeColors::light();
    Q_EMIT changed();
    Q_EMIT brightnessChanged(dark);
}

} // namespace wren
