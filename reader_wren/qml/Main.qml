import QtQuick

Rectangle {
    color: "#F7F7F8"
}
