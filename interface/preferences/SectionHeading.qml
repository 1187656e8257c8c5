import QtQuick
import Tolvin.Ui

// A settings page's heading with its explanation under it.
Column {
    id: heading

    property string title
    property string note

    spacing: 6

    Text {
        width: parent.width
        text: heading.title
        color: Theme.text
        font.family: Theme.fontFamily
        font.pixelSize: 18
        font.weight: Font.DemiBold
        wrapMode: Text.Wrap
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Text {
        width: parent.width
        visible: heading.note !== ""
        text: heading.note
        color: Theme.mutedText
        font.family: Theme.fontFamily
        font.pixelSize: 13
        lineHeight: 1.2
        wrapMode: Text.Wrap
    }
}
