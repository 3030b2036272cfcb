#pragma once

#include "ui/screen_services.h"
#include "ui/sync_indicator.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace wren {

// How the sidebar's sync capsule looks for a sync state.
struct SyncCapsuleLook
{
    enum class Tone { Success, Muted, Primary, Error };

    QString icon;
    QString text;
    Tone tone = Tone::Muted;
    bool spinning = false;
    bool showsRefresh = false;
    QString tooltip;

    bool operator==(const SyncCapsuleLook &) const = default;
};
SyncCapsuleLook syncCapsuleLook(SyncIndicator::Kind kind, int count, bool active);

// The sidebar's own two pieces of behaviour: the sync capsule, which reads
// the sync state and starts a sync (or asks for the cloud set-up when no
// cloud drive is configured), and the light/dark switch, which writes the
// theme setting (so a user who followed the system ends with a fixed theme).
class DesktopSidebarViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(wren::ScreenServices *services READ services WRITE setServices NOTIFY capsuleChanged)
    Q_PROPERTY(QString capsuleIcon READ capsuleIcon NOTIFY capsuleChanged)
    Q_PROPERTY(QString capsuleText READ capsuleText NOTIFY capsuleChanged)
    Q_PROPERTY(Tone capsuleTone READ capsuleTone NOTIFY capsuleChanged)
    Q_PROPERTY(bool capsuleSpinning READ capsuleSpinning NOTIFY capsuleChanged)
    Q_PROPERTY(bool capsuleShowsRefresh READ capsuleShowsRefresh NOTIFY capsuleChanged)
    Q_PROPERTY(QString capsuleTooltip READ capsuleTooltip NOTIFY capsuleChanged)

public:
    using Tone = SyncCapsuleLook::Tone;
    Q_ENUM(Tone)

    using QObject::QObject;

    ScreenServices *services() const { return m_services; }
    void setServices(ScreenServices *services);

    QString capsuleIcon() const { return m_look.icon; }
    QString capsuleText() const { return m_look.text; }
    Tone capsuleTone() const { return m_look.tone; }
    bool capsuleSpinning() const { return m_look.spinning; }
    bool capsuleShowsRefresh() const { return m_look.showsRefresh; }
    QString capsuleTooltip() const { return m_look.tooltip; }

    Q_INVOKABLE void tapCapsule();
    // Sets the light theme when the app is dark now, the dark one otherwise.
    Q_INVOKABLE void toggleTheme(bool isDark);

Q_SIGNALS:
    void capsuleChanged();
    // No cloud drive is configured: open the account and cloud set-up.
    void configureRequested();

private:
    void refresh();

    QPointer<ScreenServices> m_services;
    QMetaObject::Connection m_syncConnection;
    SyncCapsuleLook m_look = syncCapsuleLook(SyncIndicator::Kind::Hidden, 0, false);
};

} // namespace wren
