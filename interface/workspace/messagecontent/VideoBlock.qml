import QtQuick
import QtMultimedia
import Tolvin.Ui

// A video played inline, its poster shown until it starts, its caption under a thin rule.
Rectangle {
    id: block

    required property var payload
    required property string payloadState
    readonly property bool wide: false
    readonly property bool ok: block.payloadState === "ok"
    readonly property string format: block.ok ? (block.payload.format ?? "") : ""
    readonly property real limit: block.format === "9:16" ? 420 : 360
    readonly property real aspect: {
        const parts = block.format.split(":");
        const ratio = parts.length === 2 ? Number(parts[0]) / Number(parts[1]) : NaN;
        return ratio > 0 && isFinite(ratio) ? ratio : 16 / 9;
    }
    readonly property real naturalWidth: block.limit * block.aspect + 2 * padding
    readonly property real padding: 8
    readonly property string caption: block.ok ? (block.payload.caption ?? "") : ""

    objectName: "videoBlock"
    // Laid out and drawn by the answer's column only when true.
    readonly property bool shown: block.ok
    width: block.ok && parent ? Math.min(parent.width, block.naturalWidth) : 0
    height: block.ok ? column.implicitHeight + 2 * block.padding : 0
    radius: 12
    color: "transparent"
    border.width: 1
    border.color: Theme.divider

    MediaPlayer {
        id: player

        objectName: "videoPlayer"
        // Setting the source loads the metadata (length, size) without playing.
        // A delegate being taken down may briefly see its payload gone.
        source: block.ok && block.payload ? (block.payload.url ?? "") : ""
        videoOutput: output
        audioOutput: AudioOutput {}
    }

    Column {
        id: column

        x: block.padding
        y: block.padding
        width: block.width - 2 * block.padding
        spacing: 8

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            height: Math.min(block.limit, column.width / block.aspect)
            width: height * block.aspect
            radius: 8
            color: "black"
            clip: true

            VideoOutput {
                id: output

                anchors.fill: parent
                fillMode: VideoOutput.PreserveAspectFit
            }
            Image {
                objectName: "videoPoster"
                anchors.fill: parent
                fillMode: Image.PreserveAspectCrop
                asynchronous: true
                source: block.ok && block.payload ? (block.payload.poster ?? "") : ""
                visible: source !== "" && player.playbackState === MediaPlayer.StoppedState && controls.position === 0
            }
            RoundCorners {
                anchors.fill: parent
                radius: 8
            }
            TapHandler {
                onTapped: player.playbackState === MediaPlayer.PlayingState ? player.pause() : player.play()
            }
        }
        MediaControls {
            id: controls

            width: parent.width
            player: player
        }
        Rectangle {
            visible: block.caption !== ""
            width: parent.width
            height: 1
            color: Theme.divider
        }
        Text {
            objectName: "videoCaption"
            visible: block.caption !== ""
            width: parent.width
            wrapMode: Text.Wrap
            text: block.caption
            color: Theme.mutedText
            font.family: Theme.fontFamily
            font.pixelSize: 12
        }
    }
}
