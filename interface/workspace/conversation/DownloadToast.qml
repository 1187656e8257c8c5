pragma ComponentBehavior: Bound

import QtQuick
import Tolvin.Ui
import Tolvin.MessageContent

// A saved file for a few seconds: its name, and the way to its folder.
Rectangle {
    id: toast

    required property MessageActions actions

    property string fileName
    property string path

    function show(fileName, path) {
        toast.fileName = fileName;
        toast.path = path;
        toastTimer.restart();
    }

    objectName: "downloadToast"
    visible: toastTimer.running
    width: toastRow.implicitWidth + 28
    height: 40
    radius: 20
    color: Theme.text

    Timer {
        id: toastTimer

        interval: 6000
    }
    Row {
        id: toastRow

        anchors.centerIn: parent
        spacing: 8

        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: "check"
            size: 14
            color: Theme.background
        }
        Text {
            objectName: "toastFile"
            anchors.verticalCenter: parent.verticalCenter
            text: toast.fileName
            color: Theme.background
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }
        LinkText {
            objectName: "toastReveal"
            visible: toast.path !== ""
            anchors.verticalCenter: parent.verticalCenter
            text: "Ver en Descargas"
            color: Theme.accent
            onClicked: toast.actions.revealFile(toast.path)
        }
    }
}
