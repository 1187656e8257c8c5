import QtQuick
import Tolvin.Ui

// A voice note as a chat shows one: a play disc, the waveform and the length.
Row {
    id: note

    property string duration

    spacing: 8
    Accessible.role: Accessible.StaticText
    Accessible.name: "Nota de voz, " + note.duration

    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: 26
        height: 26
        radius: 13
        color: Theme.onLight

        Icon {
            anchors.centerIn: parent
            name: "play"
            size: 12
            color: Theme.onColor
        }
    }
    Row {
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2

        Repeater {
            model: [5, 11, 16, 8, 17, 12, 6, 14, 9, 16, 7, 12, 4, 15, 9, 13]

            Rectangle {
                required property int modelData

                anchors.verticalCenter: parent.verticalCenter
                width: 2
                height: modelData
                radius: 1
                color: Theme.onLight
            }
        }
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: note.duration
        color: Theme.onLight
        font.family: Theme.fontFamily
        font.pixelSize: 12
    }
}
