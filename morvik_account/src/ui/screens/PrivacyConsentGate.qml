import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvik.Ui

// Keeps the app behind the user's consent: its content is built only once
// the user has agreed to the current agreement version. Until the stored
// consent has been read it shows an empty page, then the consent page.
FocusScope {
    id: gate
    default property Component content

    PrivacyConsentGateModel {
        id: consent
        objectName: "privacyConsentModel"
        Component.onCompleted: check()
    }

    Rectangle {
        anchors.fill: parent
        visible: !consent.agreed
        color: UiPalette.surface
    }

    Loader {
        id: consentPage
        anchors.fill: parent
        active: consent.flagRead && !consent.agreed
        focus: active
        sourceComponent: PrivacyConsentPage { model: consent }
    }

    Loader {
        objectName: "consentGateContent"
        anchors.fill: parent
        active: consent.agreed
        focus: active
        sourceComponent: gate.content
    }
}
