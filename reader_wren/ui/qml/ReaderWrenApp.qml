import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Morvik.Ui
import Wrenly.Ui
import Wrenly.Shell

// The application root: the kit's gates around the home, inside the window's
// navigator (pages pushed over the home), with the hosts of the views view
// models ask for and of the snack bar.
Rectangle {
    id: root
    // The book to reopen at start-up (its stored form), or null.
    property var initialBook: null
    color: AppTheme.surface
    Behavior on color { ColorAnimation { duration: AppTheme.animationMs } }

    Material.theme: AppTheme.dark ? Material.Dark : Material.Light
    Material.accent: AppTheme.primary
    Material.primary: AppTheme.primary
    Material.background: AppTheme.surface
    Material.foreground: AppTheme.onSurface

    StackView {
        id: navigator
        objectName: "appNavigator"
        // Pages asked for without a nearer navigator land here.
        readonly property bool hostsPages: true
        anchors.fill: parent
        focus: true
        initialItem: CloudCredentialConfirmGate {
            focus: true
            PrivacyConsentGate {
                anchors.fill: parent
                focus: true
                AccountStartupGate {
                    anchors.fill: parent
                    focus: true
                    AppShell {
                        anchors.fill: parent
                        focus: true
                        initialBook: root.initialBook
                    }
                }
            }
        }
    }

    DialogHost {
        objectName: "dialogHost"
        navigator: navigator
    }
    SnackBarHost {}
}
