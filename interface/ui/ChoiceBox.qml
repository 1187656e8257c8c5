import QtQuick
import QtQuick.Controls.Basic
import Tolvin.Ui

// A drop-down list in the theme's colours and type.
ComboBox {
    id: box

    font.family: Theme.fontFamily
    font.pixelSize: 13
    palette.button: Theme.surface
    palette.buttonText: Theme.text
    palette.base: Theme.surface
    palette.text: Theme.text
    palette.window: Theme.surface
    palette.windowText: Theme.text
    palette.highlight: Theme.divider
    palette.highlightedText: Theme.text
    palette.dark: Theme.text
    palette.mid: Theme.divider
    palette.light: Theme.surface

    background: Rectangle {
        radius: 8
        color: Theme.surface
        border.width: box.activeFocus ? 2 : 1
        border.color: box.activeFocus ? Theme.text : Theme.divider
    }
}
