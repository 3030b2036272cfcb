import QtQuick
import Morvik.Ui

// One of the app's icons by name (the SVG files in ui/icons), tinted.
TintedIcon {
    property string name
    source: name !== "" ? Qt.resolvedUrl("icons/" + name + ".svg") : ""
}
