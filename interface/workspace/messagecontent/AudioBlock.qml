import QtQuick
import QtMultimedia
import Tolvin.Ui

// A recording: its title in bold, if it has one, over a player as wide as the card.
Rectangle {
    id: block

    required property var payload
    required property string payloadState
    readonly property bool wide: false
    readonly property bool ok: block.payloadState === "ok"
    readonly property real naturalWidth: 360
    readonly property string title: block.ok ? (block.payload.title ?? "") : ""

    objectName: "audioBlock"
    // Laid out and drawn by the answer's column only when true.
    readonly property bool shown: block.ok
    width: block.ok && parent ? Math.min(parent.width, block.naturalWidth) : 0
    height: block.ok ? column.implicitHeight + 20 : 0
    radius: 12
    color: "transparent"
    border.width: 1
    border.color: Theme.divider

    MediaPlayer {
        id: player

        objectName: "audioPlayer"
        // A delegate being taken down may briefly see its payload gone.
        source: block.ok && block.payload ? (block.payload.url ?? "") : ""
        audioOutput: AudioOutput {}
    }

    Column {
        id: column

        x: 12
        y: 10
        width: block.width - 24
        spacing: 4

        Text {
            objectName: "audioTitle"
            visible: block.title !== ""
            width: parent.width
            elide: Text.ElideRight
            text: block.title
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: 13
            font.bold: true
        }
        MediaControls {
            width: parent.width
            player: player
        }
    }
}
