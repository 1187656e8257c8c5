import QtQuick
import Tolvin.Ui

// The routine's instruction: several lines, a placeholder, read as "Instrucción".
Rectangle {
    id: field

    property alias text: edit.text
    property int rows: 3

    signal escaped

    height: field.rows * 19 + 20
    radius: 10
    color: Theme.background
    border.width: edit.activeFocus ? 2 : 1
    border.color: edit.activeFocus ? Theme.text : Theme.divider
    clip: true

    TextEdit {
        id: edit

        x: 10
        y: 10
        width: parent.width - 20
        height: parent.height - 20
        wrapMode: TextEdit.Wrap
        activeFocusOnTab: true
        selectByMouse: true
        color: Theme.text
        selectionColor: Theme.link
        font.family: Theme.fontFamily
        font.pixelSize: 14
        Accessible.role: Accessible.EditableText
        Accessible.name: "Instrucción"
        Accessible.description: placeholder.text
        Keys.onEscapePressed: field.escaped()

        Text {
            id: placeholder

            visible: edit.text === ""
            width: parent.width
            wrapMode: Text.Wrap
            text: "¿Qué debe hacer esta rutina cada vez que se ejecute?"
            color: Theme.mutedText
            font: edit.font
            Accessible.ignored: true
        }
    }
}
