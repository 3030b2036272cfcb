/*
 * Keeps a ready-made look of the sync capsule for QML and turns sidebar taps into service calls. A
 * change of the sync indicator or of the services runs refresh(), which rebuilds m_look through
 * the pure function syncCapsuleLook() and then notifies. Without services the capsule looks as if
 * no sync were set up.
 */
#include "desktop_sidebar_view_model.h"

#include "features/settings/services/settings_controller.h"
#include "ui/screen_services.h"
#include "utils/detached_task.h"

namespace wren {

SyncCapsuleLook syncCapsuleLook(SyncIndicator::Kind kind, int count, bool active)
{
    using Kind = SyncIndicator::Kind;
    using Tone = SyncCapsuleLook::Tone;
    SyncCapsuleLook look;
    switch (kind) {
    case Kind::Hidden:
        look = active ? SyncCapsuleLook{QStringLiteral("cloud_done_outlined"), QStringLiteral("云同步已就绪"), Tone::Success}
                      : SyncCapsuleLook{QStringLiteral("cloud_outlined"), QStringLiteral("未开启云同步"), Tone::Muted};
        break;
    case Kind::Spinner:
        look = {QString(), QStringLiteral("同步中…"), Tone::Primary, true};
        break;
    case Kind::Success:
        // A count of 0 gives the bare "已同步", a count of 3 gives "已同步 3 项".
        look = {QStringLiteral("cloud_done_filled"),
                count < 1 ? QStringLiteral("已同步") : QStringLiteral("已同步 ") + QString::number(count) + QStringLiteral(" 项"),
                Tone::Success};
        break;
    case Kind::Failure:
        look = {QStringLiteral("cloud_off_filled"), QStringLiteral("同步异常 · 点击重试"), Tone::Error};
        break;
    }
    // Set after the switch because these two depend on `active` whatever the kind; a running sync
    // hides the refresh mark.
    look.showsRefresh = active && kind != Kind::Spinner;
    look.tooltip = active ? QStringLiteral("点击立即同步") : QStringLiteral("配置多端云同步");
    return look;
}

void DesktopSidebarViewModel::setServices(ScreenServices *services)
{
    if (services == m_services) {
        return;
    }
    // The old indicator must be let go first, or its changes would still trigger refreshes after
    // the switch to other services.
    disconnect(m_syncConnection);
    m_services = services;
    if (services) {
        m_syncConnection = connect(&services->sync(), &SyncIndicator::changed, this, &DesktopSidebarViewModel::refresh);
    }
    refresh();
}

void DesktopSidebarViewModel::refresh()
{
    m_look = m_services ? syncCapsuleLook(m_services->sync().kind(), m_services->sync().count(), m_services->sync().isActive())
                        : syncCapsuleLook(SyncIndicator::Kind::Hidden, 0, false);
    // Sent even when the look is unchanged, because the `services` property uses this signal too
    // and setServices() relies on it.
    Q_EMIT capsuleChanged();
}

void DesktopSidebarViewModel::tapCapsule()
{
    if (m_services && m_services->sync().isActive()) {
        m_services->sync().syncNow();
    } else {
        Q_EMIT configureRequested();
    }
}

void DesktopSidebarViewModel::toggleTheme(bool isDark)
{
    // Both can be null, the services before they are set and the settings on their own; the tap
    // then does nothing.
    if (!m_services || !m_services->settings()) {
        return;
    }
    morvik::runDetached(m_services->settings()->setThemeMode(isDark ? ThemeModePreference::light : ThemeModePreference::dark),
                        QStringLiteral("DesktopSidebar"));
}

} // namespace wren
