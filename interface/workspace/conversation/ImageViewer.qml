pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Tolvin.Ui
import Tolvin.MessageContent

// A picture over the whole window, with its caption, a download and a close button; Escape or a
// click beside the picture closes it.
Rectangle {
    id: viewer

    required property MessageActions actions
    property var image: null

    objectName: "imageViewer"
    visible: viewer.image !== null
    color: Theme.overlay
    focus: visible

    Keys.onEscapePressed: viewer.image = null
    onVisibleChanged: if (visible)
        forceActiveFocus()

    TapHandler {
        onTapped: viewer.image = null
    }
    Image {
        id: enlarged

        anchors.centerIn: parent
        width: Math.min(parent.width * 0.92, implicitWidth > 0 ? implicitWidth : parent.width * 0.92)
        height: Math.min(parent.height * 0.86, implicitHeight > 0 ? implicitHeight : parent.height * 0.86)
        fillMode: Image.PreserveAspectFit
        source: viewer.image ? viewer.image.url : ""
        Accessible.role: Accessible.Graphic
        Accessible.name: viewer.image ? (viewer.image.alt ?? "Imagen") : ""

        // A click on the picture itself keeps it open.
        TapHandler {}
    }
    Text {
        anchors.top: enlarged.bottom
        anchors.topMargin: 10
        anchors.horizontalCenter: parent.horizontalCenter
        text: viewer.image ? (viewer.image.caption ?? "") : ""
        color: Theme.overlayText
        font.family: Theme.fontFamily
        font.pixelSize: 13
    }
    Row {
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 16
        spacing: 8

        RoundButton {
            objectName: "viewerDownload"
            text: "⤓"
            Accessible.name: "Descargar"
            onClicked: viewer.actions.saveImage("viewer", viewer.image)
        }
        RoundButton {
            objectName: "viewerClose"
            text: "✕"
            Accessible.name: "Cerrar"
            onClicked: viewer.image = null
        }
    }
}
