import QtQuick
import Tolvin.Ui

// The small heading above a field; the field itself carries the name screen readers read.
Text {
    color: Theme.text
    font.family: Theme.fontFamily
    font.pixelSize: 12
    font.weight: Font.DemiBold
    Accessible.ignored: true
}
