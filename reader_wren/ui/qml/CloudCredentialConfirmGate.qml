import QtQuick
import Wrenly.Ui

// Shows its content; when a log-in brings a cloud drive credential this
// installation never confirmed, asks once whether to use it.
FocusScope {
    id: gate
    CloudConfirmGateModel {
        id: model
        services: ScreenServices
    }
    // A credential that became pending before the home was built is asked
    // for after the first frame.
    Component.onCompleted: Qt.callLater(model.check)
}
