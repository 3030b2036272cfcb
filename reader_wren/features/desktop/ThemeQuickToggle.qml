import QtQuick
import Wrenly.Ui
import Wrenly.Shell

// The light/dark switch: shows the sun in dark brightness (to go light) and
// the moon otherwise, and writes the fixed theme to the settings.
SidebarIconButton {
    id: toggle
    property DesktopSidebarViewModel model
    iconName: AppTheme.dark ? "light_mode" : "dark_mode"
    iconSize: 18
    tip: AppTheme.dark ? "切换日间模式" : "切换夜间模式"
    onClicked: toggle.model.toggleTheme(AppTheme.dark)
}
