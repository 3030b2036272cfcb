/*
 * Works out whether the desktop is light or dark and signals later changes. On Windows the
 * registry is read once in the constructor. Elsewhere the palette gives an immediate first answer,
 * and the portal's reply and its change signals then correct it from the event loop; both pass
 * through unwrapUint and fromPortalValue to setScheme. Users should therefore read the scheme and
 * also listen for schemeChanged.
 */
#include "system_color_scheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QPalette>
#include <QSettings>

namespace morvik {

namespace {
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");

// The portal wraps the value in one or two variants depending on its version.
uint unwrapUint(QVariant value)
{
    // A value that is not a number ends up as 0, which fromPortalValue maps to nullopt.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    return value.toUInt();
}
} // namespace

DesktopColorScheme::DesktopColorScheme(QObject *parent)
    : SystemColorScheme(parent)
{
#ifdef Q_OS_WIN
    QSettings personalize(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    const QVariant lightTheme = personalize.value(QStringLiteral("AppsUseLightTheme"));
    // A missing value counts as light; only a present value that reads as 0 means dark.
    m_scheme = lightTheme.isValid() && lightTheme.toInt() == 0 ? Scheme::Dark : Scheme::Light;
#else
    m_scheme = fromPalette();
    queryPortal();
#endif
}

std::optional<SystemColorScheme::Scheme> DesktopColorScheme::fromPortalValue(uint value)
{
    switch (value) {
    case 1:
        return Scheme::Dark;
    case 2:
        return Scheme::Light;
    default:
        return std::nullopt;
    }
}

// Lightness runs from 0 to 255: a window colour of #202020 gives 32 and is dark, #f0f0f0 gives 240
// and is light.
SystemColorScheme::Scheme DesktopColorScheme::fromPalette()
{
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    return window.lightness() < 128 ? Scheme::Dark : Scheme::Light;
}

void DesktopColorScheme::setScheme(Scheme scheme)
{
    // Repeated reports of the same scheme emit nothing.
    if (scheme == m_scheme) {
        return;
    }
    m_scheme = scheme;
    Q_EMIT schemeChanged();
}

void DesktopColorScheme::queryPortal()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    // Subscribed before the first read, so a change in between is not missed.
    bus.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onPortalSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage read = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface,
                                                       QStringLiteral("Read"));
    read << kAppearance << kColorScheme;
    // Asynchronous: a portal that is slow to start must not hold up the window.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        QDBusPendingReply<QVariant> reply = *call;
        // On an error, such as no portal or no answer within 2000 ms, the palette's answer stays.
        if (reply.isError()) {
            return;
        }
        if (auto scheme = fromPortalValue(unwrapUint(reply.value()))) {
            setScheme(*scheme);
        }
    });
}

void DesktopColorScheme::onPortalSettingChanged(const QString &nameSpace, const QString &key,
                                                const QDBusVariant &value)
{
    // The signal also reports settings other than the colour scheme, which are dropped here.
    if (nameSpace != kAppearance || key != kColorScheme) {
        return;
    }
    if (auto scheme = fromPortalValue(unwrapUint(value.variant()))) {
        setScheme(*scheme);
    }
}

} // namespace morvik
