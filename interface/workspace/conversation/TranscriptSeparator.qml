import QtQuick
import Tolvin.Ui

// The time line above the first message of a day or after a long pause; nothing when empty.
Text {
    required property string separator

    visible: separator !== ""
    height: visible ? implicitHeight : 0
    horizontalAlignment: Text.AlignHCenter
    text: separator
    color: Theme.mutedText
    font.family: Theme.fontFamily
    font.pixelSize: 11
}
