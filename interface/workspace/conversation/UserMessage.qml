pragma ComponentBehavior: Bound

import QtQuick
import Tolvin.Ui

// The user's words as they were typed, in a bubble on the right, with the pictures sent; under a
// message whose turn failed, a way to send it again.
Column {
    id: entry

    required property string messageId
    required property string text
    required property string separator
    required property var images
    required property bool failed

    signal retryRequested

    width: ListView.view ? Math.min(ListView.view.width, 768) : 0
    x: ListView.view ? (ListView.view.width - width) / 2 : 0
    spacing: 6
    // Given the focus by the list when it is its current row.
    activeFocusOnTab: ListView.isCurrentItem || activeFocus
    Accessible.role: Accessible.ListItem
    Accessible.name: "Tu mensaje"

    TranscriptSeparator {
        width: parent.width
        separator: entry.separator
    }

    Item {
        objectName: "message-" + entry.messageId
        width: parent.width
        height: bubble.height

        FocusRing {
            anchors.fill: bubble
            visible: entry.activeFocus
            radius: 19
        }
        Rectangle {
            id: bubble

            readonly property real widest: parent.width * 0.78

            x: parent.width - width - 16
            width: Math.min(Math.max(body.implicitWidth, pictures.implicitWidth) + 28, bubble.widest)
            height: content.implicitHeight + 20
            radius: 16
            color: Theme.text

            Column {
                id: content

                anchors.fill: parent
                anchors.margins: 10
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                spacing: 8

                TextEdit {
                    id: body

                    width: parent.width
                    visible: entry.text !== ""
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    text: entry.text
                    color: Theme.background
                    selectionColor: Theme.accent
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                    Accessible.role: Accessible.StaticText
                    Accessible.name: "Tú: " + entry.text
                }
                MessagePictures {
                    id: pictures

                    images: entry.images
                    widest: bubble.widest - 28
                }
            }
        }
    }
    Row {
        objectName: "failedLine"
        visible: entry.failed
        anchors.right: parent.right
        anchors.rightMargin: 16
        spacing: 6

        Text {
            text: "No se ha enviado."
            color: Theme.error
            font.family: Theme.fontFamily
            font.pixelSize: 12
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
        LinkText {
            objectName: "retryLink"
            activeFocusOnTab: entry.ListView.isCurrentItem
            text: "Reintentar"
            color: Theme.error
            font.pixelSize: 12
            font.weight: Font.DemiBold
            onClicked: entry.retryRequested()
        }
    }
}
