import QtQuick

// Shows its content; the gate's own checks come with the account screens.
FocusScope {
}
