import QtQuick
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
    ChoiceBox {
        width: field.width
        height: 36
        model: field.options
        textRole: "label"
        valueRole: "value"
        currentIndex: field.options.findIndex(option => option.value === field.value)
        Accessible.name: field.label
        onActivated: index => field.chosen(field.options[index].value)
    }
}
