import QtQuick
import Tolvin.Ui

// A labelled time of day, HH:MM. A whole time is reported as it is typed; an emptied field is
// reported too, and the owner puts its default back at once.
Column {
    id: field

    property string label
    property string time

    signal edited(string time)
    signal escaped

    spacing: 4

    Text {
        text: field.label
        color: Theme.mutedText
        font.family: Theme.fontFamily
        font.pixelSize: 12
        Accessible.ignored: true
    }
    TextBox {
        id: box

        width: field.width
        height: 36
        radius: 8
        label: field.label
        placeholder: "HH:MM"
        text: field.time
        input.maximumLength: 5
        input.inputMethodHints: Qt.ImhTime
        // A time being typed is let through; only a whole one is reported.
        input.validator: RegularExpressionValidator {
            regularExpression: /([01][0-9]|2[0-3]):[0-5][0-9]/
        }
        onTextChanged: {
            if (/^([01][0-9]|2[0-3]):[0-5][0-9]$/.test(box.text)) {
                field.edited(box.text);
            } else if (box.text === "") {
                field.edited("");
                box.text = Qt.binding(() => field.time);
            }
        }
        onEscaped: field.escaped()
        // A half-typed time is put back to the one held when the field is left.
        input.onEditingFinished: box.text = Qt.binding(() => field.time)
    }
}
