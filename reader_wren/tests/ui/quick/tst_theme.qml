import QtQuick
import QtTest
import Morvik.Ui
import Wrenly.Ui

// QML sees the app's own theme and palette objects, so the screens and the
// kit's sheets follow a theme change.
TestCase {
    name: "ThemeQuickTest"

    function test_screensAndSheetsFollowTheTheme() {
        testSupport.setThemeDark(false)
        verify(!AppTheme.dark)
        verify(!UiPalette.dark)
        testSupport.setThemeDark(true)
        verify(AppTheme.dark)
        verify(UiPalette.dark)
        compare(AppTheme.surface, "#0d0d0d")
        compare(UiPalette.surface, "#0d0d0d")
        testSupport.setThemeDark(false)
        compare(UiPalette.surface, "#ffffff")
    }
}
