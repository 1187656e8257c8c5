import QtQuick
import QtQuick.Controls.Basic
import Tolvin.Ui
import Tolvin.MessageContent

// A generated picture: loaded lazily, opened large on a click, saved with "Descargar".
Item {
    id: card

    // What the block may do; offered by the answer's document.
    required property MessageActions actions

    required property var payload
    required property string payloadState
    readonly property bool wide: false
    readonly property bool ok: card.payloadState === "ok"
    readonly property string format: card.ok ? (card.payload.format ?? "") : ""
    readonly property real naturalWidth: card.format === "9:16" ? 236 : card.format === "4:5" ? 304 : 320
    readonly property string token: Math.random().toString(36).slice(2)
    property bool saving: false
    property bool done: false
    property string savedPath: ""

    objectName: "imageCard"
    width: parent ? parent.width : 0
    height: card.payloadState === "partial" ? 120 : card.ok ? column.implicitHeight : 0
    // Laid out and drawn by the answer's column only when true.
    readonly property bool shown: card.payloadState !== "invalid"

    Connections {
        target: card.actions

        function onImageSaved(token, fileName, path) {
            if (token !== card.token)
                return;
            card.saving = false;
            if (fileName === "")
                return;
            card.done = true;
            card.savedPath = path;
            doneTimer.restart();
        }
    }
    Timer {
        id: doneTimer

        interval: 2500
        onTriggered: card.done = false
    }

    // Still streaming.
    Rectangle {
        objectName: "imageLoading"
        visible: card.payloadState === "partial"
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, 320)
        height: 120
        radius: 12
        color: "transparent"
        border.width: 1
        border.color: Theme.divider

        Row {
            anchors.centerIn: parent
            spacing: 8

            BusyIndicator {
                anchors.verticalCenter: parent.verticalCenter
                width: 18
                height: 18
                running: parent.visible
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Cargando la imagen…"
                color: Theme.mutedText
                font.family: Theme.fontFamily
                font.pixelSize: 13
            }
        }
    }

    Column {
        id: column

        visible: card.ok
        width: parent.width
        spacing: 6

        Item {
            id: frame

            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(card.naturalWidth, column.width)
            height: picture.status === Image.Ready && picture.implicitWidth > 0
                    ? width * picture.implicitHeight / picture.implicitWidth : width * 1.25

            Image {
                id: picture

                objectName: "imagePicture"
                anchors.fill: parent
                asynchronous: true
                fillMode: Image.PreserveAspectFit
                source: card.ok ? card.payload.url : ""
                Accessible.role: Accessible.Graphic
                Accessible.name: card.ok ? (card.payload.alt ?? "Imagen generada") : ""

                TapHandler {
                    onTapped: card.actions.showImage(card.payload)
                }
            }
            RoundCorners {
                anchors.fill: parent
                radius: 12
            }
            Rectangle {
                anchors.fill: parent
                radius: 12
                color: "transparent"
                border.width: 1
                border.color: Theme.divider
            }
            HoverHandler {
                id: over
            }
            Row {
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.margins: 8
                spacing: 6
                visible: over.hovered || card.saving || card.done

                RoundButton {
                    objectName: "downloadImage"
                    width: 32
                    height: 32
                    enabled: !card.saving
                    icon.name: ""
                    text: card.done ? "✓" : card.saving ? "…" : "⤓"
                    Accessible.name: "Descargar"
                    ToolTip.visible: hovered
                    ToolTip.text: "Descargar"
                    onClicked: {
                        card.saving = true;
                        card.actions.saveImage(card.token, card.payload);
                    }
                }
                RoundButton {
                    objectName: "enlargeImage"
                    width: 32
                    height: 32
                    text: "⤢"
                    Accessible.name: "Ampliar"
                    ToolTip.visible: hovered
                    ToolTip.text: "Ampliar"
                    onClicked: card.actions.showImage(card.payload)
                }
            }
        }
        Text {
            visible: text !== ""
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: card.ok ? (card.payload.caption ?? "") : ""
            color: Theme.mutedText
            font.family: Theme.fontFamily
            font.pixelSize: 12
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        LinkText {
            objectName: "imageInDownloads"
            visible: card.savedPath !== ""
            anchors.horizontalCenter: parent.horizontalCenter
            text: "En Descargas"
            onClicked: card.actions.revealFile(card.savedPath)
        }
    }
}
