import QtQuick
import QtQuick.Controls.Basic
import Tolvin.Ui

// A labelled list field over options of the form {value, label}; reports the chosen value.
Column {
    id: field

    property string label
    property var options: []
    property var value

    signal chosen(var value)

    spacing: 4

    Text {
        text: field.label
        color: Theme.mutedText
        font.family: Theme.fontFamily
        font.pixelSize: 12
        Accessible.ignored: true
    }
    ComboBox {
        id: box

        width: field.width
        height: 36
        model: field.options
        textRole: "label"
        valueRole: "value"
        currentIndex: field.options.findIndex(option => option.value === field.value)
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
        Accessible.name: field.label
        onActivated: index => field.chosen(field.options[index].value)

        background: Rectangle {
            radius: 8
            color: Theme.surface
            border.width: box.activeFocus ? 2 : 1
            border.color: box.activeFocus ? Theme.text : Theme.divider
        }
    }
}
