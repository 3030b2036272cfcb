import QtQuick
import Wrenly.Shell

// The application root: the kit's gates around the home.
Rectangle {
    id: root
    // The book to reopen at start-up (its stored form), or null.
    property var initialBook: null
    color: AppTheme.surface
    Behavior on color { ColorAnimation { duration: AppTheme.animationMs } }

    CloudCredentialConfirmGate {
        anchors.fill: parent
        PrivacyConsentGate {
            anchors.fill: parent
            AccountStartupGate {
                anchors.fill: parent
                AppShell {
                    anchors.fill: parent
                    initialBook: root.initialBook
                }
            }
        }
    }
}
