import QtQuick
import Tolvin.Ui

// A full-window notice with one button and an optional link: no connection, or no school yet.
Rectangle {
    id: view

    property string title
    property string body
    property string buttonText
    property string linkText

    signal buttonClicked
    signal linkClicked

    color: Theme.background

    Column {
        anchors.centerIn: parent
        width: Math.min(420, parent.width - 48)
        spacing: 16

        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: view.title
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: 24
            font.weight: Font.Bold
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: view.body
            color: Theme.mutedText
            font.family: Theme.fontFamily
            font.pixelSize: 14
        }
        PillButton {
            objectName: "noticeButton"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: view.buttonText !== ""
            text: view.buttonText
            onClicked: view.buttonClicked()
        }
        LinkText {
            objectName: "noticeLink"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: view.linkText !== ""
            text: view.linkText
            color: Theme.mutedText
            onClicked: view.linkClicked()
        }
    }
}
