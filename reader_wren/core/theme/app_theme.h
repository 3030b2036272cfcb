#pragma once

#include "ui/qml_singleton.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace morvik {
class SystemColorScheme;
}

namespace wren {

enum class ThemeMode { System, Light, Dark };

// The colour roles of one theme. Qt 6.4's Material style is Material 2, so the
// roles the app paints with live here and QML binds to them.
struct ThemeColors
{
    QColor primary;
    QColor onPrimary;
    QColor primaryContainer;
    QColor onPrimaryContainer;
    QColor surface;
    QColor surfaceContainerLowest;
    QColor surfaceContainerLow;
    QColor surfaceContainer;
    QColor surfaceContainerHigh;
    QColor surfaceContainerHighest;
    QColor onSurface;
    QColor onSurfaceVariant;
    QColor outline;
    QColor outlineVariant;
    QColor error;
    QColor navigationBar;

    static ThemeColors light();
    static ThemeColors dark();
};

// The app's theme as QML sees it: the theme mode from the settings, resolved
// against the desktop's preference, and the colours of the resulting theme.
class AppTheme : public QObject, public morvik::QmlSingleton<AppTheme>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(bool dark READ isDark NOTIFY changed)
    Q_PROPERTY(QColor primary READ primary NOTIFY changed)
    Q_PROPERTY(QColor onPrimary READ onPrimary NOTIFY changed)
    Q_PROPERTY(QColor primaryContainer READ primaryContainer NOTIFY changed)
    Q_PROPERTY(QColor onPrimaryContainer READ onPrimaryContainer NOTIFY changed)
    Q_PROPERTY(QColor surface READ surface NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainerLowest READ surfaceContainerLowest NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainerLow READ surfaceContainerLow NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainer READ surfaceContainer NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainerHigh READ surfaceContainerHigh NOTIFY changed)
    Q_PROPERTY(QColor surfaceContainerHighest READ surfaceContainerHighest NOTIFY changed)
    Q_PROPERTY(QColor onSurface READ onSurface NOTIFY changed)
    Q_PROPERTY(QColor onSurfaceVariant READ onSurfaceVariant NOTIFY changed)
    Q_PROPERTY(QColor outline READ outline NOTIFY changed)
    Q_PROPERTY(QColor outlineVariant READ outlineVariant NOTIFY changed)
    Q_PROPERTY(QColor error READ error NOTIFY changed)
    Q_PROPERTY(QColor navigationBar READ navigationBar NOTIFY changed)
    Q_PROPERTY(int animationMs READ animationMs CONSTANT)

public:
    // Not constructible without arguments on purpose: QML would make its own
    // instance of a singleton it can construct, instead of asking create().
    explicit AppTheme(morvik::SystemColorScheme *system, QObject *parent = nullptr);

    ThemeMode mode() const { return m_mode; }
    void setMode(ThemeMode mode);

    bool isDark() const { return m_dark; }
    const ThemeColors &colors() const { return m_colors; }

    QColor primary() const { return m_colors.primary; }
    QColor onPrimary() const { return m_colors.onPrimary; }
    QColor primaryContainer() const { return m_colors.primaryContainer; }
    QColor onPrimaryContainer() const { return m_colors.onPrimaryContainer; }
    QColor surface() const { return m_colors.surface; }
    QColor surfaceContainerLowest() const { return m_colors.surfaceContainerLowest; }
    QColor surfaceContainerLow() const { return m_colors.surfaceContainerLow; }
    QColor surfaceContainer() const { return m_colors.surfaceContainer; }
    QColor surfaceContainerHigh() const { return m_colors.surfaceContainerHigh; }
    QColor surfaceContainerHighest() const { return m_colors.surfaceContainerHighest; }
    QColor onSurface() const { return m_colors.onSurface; }
    QColor onSurfaceVariant() const { return m_colors.onSurfaceVariant; }
    QColor outline() const { return m_colors.outline; }
    QColor outlineVariant() const { return m_colors.outlineVariant; }
    QColor error() const { return m_colors.error; }
    QColor navigationBar() const { return m_colors.navigationBar; }
    int animationMs() const { return 200; }

    // Dark for a dark mode, light for a light one, the desktop's preference for system.
    static bool resolveDark(ThemeMode mode, const morvik::SystemColorScheme *system);

Q_SIGNALS:
    void changed();
    // The resolved brightness changed (the window's title bar follows it).
    void brightnessChanged(bool dark);

private:
    void resolve();

    QPointer<morvik::SystemColorScheme> m_system;
    ThemeMode m_mode = ThemeMode::System;
    bool m_dark = false;
    ThemeColors m_colors;
};

} // namespace wren
