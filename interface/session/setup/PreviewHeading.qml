import QtQuick
import Tolvin.Ui

// A small heading inside the import preview.
Text {
    topPadding: 6
    color: Theme.mutedText
    font.family: Theme.fontFamily
    font.pixelSize: 12
    font.weight: Font.DemiBold
    font.capitalization: Font.AllUppercase
    Accessible.role: Accessible.Heading
    Accessible.name: text
}
