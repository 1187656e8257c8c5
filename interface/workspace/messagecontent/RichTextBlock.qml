import QtQuick
import Tolvin.Ui
import Tolvin.MessageContent

// Formatted text: selectable, links handed to the conversation, never followed in the window.
TextEdit {
    id: rich

    // What the block may do; offered by the answer's document.
    required property MessageActions actions

    required property string html
    property color tone: Theme.text
    readonly property bool wide: false
    // The unwrapped width, measured apart so that it never depends on the width given.
    readonly property real naturalWidth: measure.implicitWidth

    width: parent ? parent.width : 0
    readOnly: true
    selectByMouse: true
    wrapMode: TextEdit.Wrap
    textFormat: TextEdit.RichText
    // A text edit has no link colour of its own: each link carries the theme's.
    text: rich.html.replace(/<a href=/g, "<a style=\"color:" + Theme.link + "\" href=")
    color: rich.tone
    selectionColor: Theme.accent
    font.family: Theme.fontFamily
    font.pixelSize: 14

    onLinkActivated: link => rich.actions.followLink(link)

    Text {
        id: measure

        visible: false
        textFormat: Text.RichText
        text: rich.html
        font: rich.font
    }
    HoverHandler {
        cursorShape: rich.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.IBeamCursor
    }
}
