import QtQuick
import Tolvin.Ui

// The accent ring drawn around what has the keyboard focus; set to fill that item (3 px outside it)
// and shown while it has the focus.
Rectangle {
    anchors.margins: -3
    color: "transparent"
    border.width: 2
    border.color: Theme.accent
}
