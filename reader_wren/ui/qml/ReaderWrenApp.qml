import QtQuick
import Wrenly.Shell

// The application root: the kit's gates around the home.
Rectangle {
    id: root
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
                }
            }
        }
    }
}
