import QtQuick
import QtQuick.Controls.Basic
import QtMultimedia
import Tolvin.Ui

// Play or pause, the position and the time of a player, in one row.
Row {
    id: controls

    required property MediaPlayer player
    property color tone: Theme.text
    readonly property bool playing: controls.player.playbackState === MediaPlayer.PlayingState
    // The linter of this Qt does not know the players' 64-bit times.
    // qmllint disable type
    readonly property real position: controls.player.position
    readonly property real duration: controls.player.duration
    // qmllint enable type

    function clock(ms) {
        const seconds = Math.max(0, Math.floor(ms / 1000));
        return Math.floor(seconds / 60) + ":" + String(seconds % 60).padStart(2, "0");
    }

    spacing: 8
    height: 32

    ToolButton {
        objectName: "playMedia"
        anchors.verticalCenter: parent.verticalCenter
        width: 32
        height: 32
        enabled: controls.player.mediaStatus !== MediaPlayer.InvalidMedia
        Accessible.name: controls.playing ? "Pausar" : "Reproducir"
        onClicked: controls.playing ? controls.player.pause() : controls.player.play()

        Icon {
            anchors.centerIn: parent
            name: controls.playing ? "pause" : "play"
            size: 16
            color: controls.tone
        }
    }
    Slider {
        id: seek

        objectName: "mediaPosition"
        anchors.verticalCenter: parent.verticalCenter
        width: controls.width - 40 - time.width - controls.spacing
        from: 0
        to: Math.max(1, controls.duration)
        value: controls.position
        enabled: controls.player.seekable
        Accessible.name: "Posición"
        onMoved: controls.player.position = seek.value
    }
    Text {
        id: time

        objectName: "mediaTime"
        anchors.verticalCenter: parent.verticalCenter
        text: controls.clock(controls.position) + " / " + controls.clock(controls.duration)
        color: controls.tone
        font.family: Theme.fontFamily
        font.pixelSize: 11
    }
}
