/*
 * Derives the kit's colours from `primary`, `tone` and fixed greys. Where the mode matters, the
 * caller passes `dark` on the call, so no state here follows a theme switch. Dark text and borders
 * are translucent white and take on the background behind them; light text is an opaque grey.
 */
#include "account_theme.h"

namespace morvik {

namespace {

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

QColor white(double alpha)
{
    return withAlpha(QColor(Qt::white), alpha);
}

} // namespace

QColor MorvikAccountTheme::textSecondary(bool dark) const
{
    return dark ? white(0.60) : QColor::fromRgba(0xFF6B7280);
}

QColor MorvikAccountTheme::textTertiary(bool dark) const
{
    return dark ? white(0.38) : QColor::fromRgba(0xFF9CA0A8);
}

QColor MorvikAccountTheme::softBorder(bool dark) const
{
    return dark ? white(0.12) : withAlpha(QColor(Qt::black), 0.08);
}

QColor MorvikAccountTheme::subtleFill(bool dark) const
{
    return withAlpha(primary, dark ? 0.14 : 0.08);
}

std::pair<QColor, QColor> MorvikAccountTheme::heroGradient() const
{
    switch (tone) {
    case MorvikAccountTone::Ink:
        return {primary, QColor::fromRgba(0xFF111827)};
    case MorvikAccountTone::Warm:
        return {primary, QColor::fromRgba(0xFFD9735E)};
    case MorvikAccountTone::Soft:
        return {primary, QColor::fromRgba(0xFFEBAA86)};
    case MorvikAccountTone::Utility:
        break;
    }
    // Utility leaves the switch and darkens `primary` itself. Adding 0.5 makes int() round instead
    // of cut: 101 gives 82.82, then 83.32, so 83 and not 82. Alpha is kept.
    const auto towardBlack = [](int channel) { return int(channel * 0.82 + 0.5); };
    return {primary, QColor(towardBlack(primary.red()), towardBlack(primary.green()), towardBlack(primary.blue()),
                            primary.alpha())};
}

// The match is exact and case counts: "Fix" gets the fallback grey of the last line.
QColor MorvikAccountTheme::changelogSectionColor(const QString &type, bool dark)
{
    if (type == QLatin1String("feature")) {
        return QColor::fromRgba(dark ? 0xFF4ADE80 : 0xFF22C55E);
    }
    if (type == QLatin1String("improvement")) {
        return QColor::fromRgba(dark ? 0xFF60A5FA : 0xFF3B82F6);
    }
    if (type == QLatin1String("fix")) {
        return QColor::fromRgba(dark ? 0xFFFB923C : 0xFFF97316);
    }
    return dark ? white(0.54) : QColor::fromRgba(0xFF9CA0A8);
}

} // namespace morvik
