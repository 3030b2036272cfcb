#pragma once

#include <QDBusVariant>
#include <QObject>

#include <optional>

namespace morvik {

// Whether the desktop prefers light or dark applications.
class SystemColorScheme : public QObject
{
    Q_OBJECT
public:
    enum class Scheme { Light, Dark };
    Q_ENUM(Scheme)

    using QObject::QObject;

    virtual Scheme scheme() const = 0;
    bool isDark() const { return scheme() == Scheme::Dark; }

Q_SIGNALS:
    void schemeChanged();
};

// Reads the desktop's preference: on Linux the xdg desktop portal setting
// "org.freedesktop.appearance" / "color-scheme" (1 dark, 2 light), followed
// while the app runs; without a portal, the lightness of the platform
// palette's window colour. On Windows the "AppsUseLightTheme" value.
class DesktopColorScheme final : public SystemColorScheme
{
    Q_OBJECT
public:
    explicit DesktopColorScheme(QObject *parent = nullptr);

    Scheme scheme() const override { return m_scheme; }

    // Maps a portal "color-scheme" value; 0 (no preference) and unknown values give nullopt.
    static std::optional<Scheme> fromPortalValue(uint value);

private Q_SLOTS:
    void onPortalSettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);

private:
    void setScheme(Scheme scheme);
    void queryPortal();
    static Scheme fromPalette();

    Scheme m_scheme = Scheme::Light;
};

} // namespace morvik
