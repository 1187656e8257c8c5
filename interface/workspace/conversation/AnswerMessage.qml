pragma ComponentBehavior: Bound

import QtQuick
import Tolvin.Ui
import Tolvin.MessageContent
import Tolvin.Conversation

// An agent's answer: drawn from its blocks, with its pictures, the teammate whose result it is,
// the small avatar while it is written, and the rating bar with its note.
Column {
    id: entry

    // The conversation the answer belongs to, for its ratings and the agent's look.
    required property ConversationController conversation

    required property string messageId
    required property string separator
    required property bool streaming
    required property string feedbackId
    required property int rating
    required property bool lastRateable
    required property bool noteOpen
    required property var images
    required property var handedTo
    // Too long to draw whole: its beginning is drawn, with a line that says so.
    required property bool cut
    // Made when the answer is first drawn.
    readonly property MessageDocument document: entry.conversation.blocksOf(entry.messageId)

    readonly property bool handedResult: entry.handedTo.kind === "result"
    // What became of "Guardar la respuesta entera".
    property string savedNote: ""

    width: ListView.view ? Math.min(ListView.view.width, 768) : 0
    x: ListView.view ? (ListView.view.width - width) / 2 : 0
    spacing: 6
    // The list gives the focus to its current row; Tab then goes on to that row's rating buttons
    // only, and the arrows pick another row.
    activeFocusOnTab: ListView.isCurrentItem || activeFocus
    Accessible.role: Accessible.ListItem
    Accessible.name: message.Accessible.name

    Connections {
        target: entry.conversation

        function onWholeSaved(messageId: string, path: string, error: string) {
            if (messageId !== entry.messageId)
                return;
            entry.savedNote = error !== "" ? "No se pudo guardar la respuesta: " + error + ". Prueba otra vez."
                                           : "Guardada en Descargas";
        }
    }

    TranscriptSeparator {
        width: parent.width
        separator: entry.separator
    }

    Item {
        id: message

        objectName: "message-" + entry.messageId
        width: parent.width
        height: bubble.height

        Accessible.role: Accessible.Grouping
        Accessible.name: "Respuesta de " + (entry.handedResult ? entry.handedTo.name ?? "" : entry.conversation.channelName)

        FocusRing {
            anchors.fill: bubble
            visible: entry.activeFocus
            radius: 19
        }

        // The answer being written, with its small avatar beside it.
        AgentAvatar {
            visible: entry.streaming
            x: 0
            anchors.bottom: bubble.bottom
            width: 22
            height: 22
            size: 22
            bobbing: true
            color: entry.conversation.channelColor
            seed: entry.conversation.avatarId
        }

        Rectangle {
            id: bubble

            readonly property real widest: parent.width * 0.78

            x: 26
            width: Math.min(Math.max(answer.wide ? bubble.widest : answer.naturalWidth,
                                     resultHead.visible ? resultHead.implicitWidth : 0, pictures.implicitWidth) + 28,
                            bubble.widest)
            height: content.implicitHeight + 20
            radius: 16
            color: Theme.surface
            border.width: 1
            border.color: Theme.divider

            Column {
                id: content

                anchors.fill: parent
                anchors.margins: 10
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                spacing: 8

                // The teammate whose result this is.
                Row {
                    id: resultHead

                    objectName: "delegateResult-" + entry.messageId
                    visible: entry.handedResult
                    spacing: 6

                    AgentAvatar {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 18
                        height: 18
                        size: 18
                        color: entry.handedTo.color ?? ""
                        seed: entry.handedTo.id ?? ""
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: entry.handedTo.name ?? ""
                        color: Theme.mutedText
                        font.family: Theme.fontFamily
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                    }
                }
                MessageBody {
                    id: answer

                    width: parent.width
                    document: entry.document
                }
                MessagePictures {
                    id: pictures

                    images: entry.images
                    widest: bubble.widest - 28
                }
                // The line of an answer cut on screen, and the whole of it as a file.
                Column {
                    objectName: "cutNotice-" + entry.messageId
                    visible: entry.cut
                    width: parent.width
                    spacing: 6

                    Text {
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: "La respuesta es demasiado larga para mostrarla entera: aquí se ve su principio."
                        color: Theme.mutedText
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    PillButton {
                        objectName: "saveWhole-" + entry.messageId
                        kind: "outline"
                        text: "Guardar la respuesta entera"
                        onClicked: {
                            entry.savedNote = "";
                            entry.conversation.saveWhole(entry.messageId);
                        }
                    }
                    Text {
                        objectName: "savedWhole-" + entry.messageId
                        visible: text !== ""
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: entry.savedNote
                        color: entry.savedNote.startsWith("No se") ? Theme.error : Theme.mutedText
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }
        }
        HoverHandler {
            id: entryHover
        }
    }

    // The feedback bar: on hover, while its note is open, and on the last rated answer.
    Row {
        objectName: "feedbackBar-" + entry.feedbackId
        x: 22
        spacing: 4
        visible: entry.feedbackId !== ""
                 && (entryHover.hovered || barHover.hovered || entry.noteOpen
                     || (entry.lastRateable && entry.rating !== 0) || entry.activeFocus || thumbsUp.activeFocus
                     || thumbsDown.activeFocus)

        HoverHandler {
            id: barHover
        }

        IconButton {
            id: thumbsUp

            width: 26
            height: 26
            iconSize: 15
            objectName: "thumbsUp-" + entry.feedbackId
            activeFocusOnTab: entry.ListView.isCurrentItem
            icon: "thumb-up"
            tip: "Buena respuesta"
            chosen: entry.rating === 1
            chosenColor: Theme.text
            onClicked: entry.conversation.thumbsUp(entry.feedbackId)
        }
        IconButton {
            id: thumbsDown

            width: 26
            height: 26
            iconSize: 15
            objectName: "thumbsDown-" + entry.feedbackId
            activeFocusOnTab: entry.ListView.isCurrentItem
            icon: "thumb-down"
            tip: "Respuesta mejorable"
            chosen: entry.rating === -1
            chosenColor: Theme.error
            onClicked: entry.conversation.thumbsDown(entry.feedbackId)
        }
    }
    TextBox {
        objectName: "feedbackNote-" + entry.feedbackId
        x: 22
        width: Math.min(parent.width - 44, 420)
        visible: entry.noteOpen
        label: "¿Qué falló? (opcional, Enter para enviar)"
        placeholder: "¿Qué falló? (opcional, Enter para enviar)"
        onVisibleChanged: if (visible)
            focusInput()
        // Made already open (its stored copy replacing the streamed answer just rated, or scrolled
        // back into the list): the note is still what is being written.
        Component.onCompleted: if (visible)
            focusInput()
        onAccepted: entry.conversation.submitNote(entry.feedbackId, text)
        onEscaped: entry.conversation.cancelNote(entry.feedbackId)
    }
}
