import QtQuick
import Tolvin.Ui

// Code: tagged blocks dark and preformatted, untagged ones light like inline code; both scroll
// sideways.
Rectangle {
    id: code

    required property string blockText
    property bool dark: true
    readonly property bool wide: false

    width: parent ? parent.width : 0
    implicitWidth: codeText.implicitWidth + 24
    height: codeText.implicitHeight + 20
    radius: 8
    color: code.dark ? Theme.darkCodeSurface : Theme.codeSurface

    Flickable {
        anchors.fill: parent
        anchors.margins: 10
        contentWidth: codeText.implicitWidth
        contentHeight: codeText.implicitHeight
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        TextEdit {
            id: codeText

            readOnly: true
            selectByMouse: true
            textFormat: TextEdit.PlainText
            text: code.blockText
            color: code.dark ? Theme.darkCodeText : Theme.text
            selectionColor: Theme.accent
            font.family: "monospace"
            font.pixelSize: 12
        }
    }
}
