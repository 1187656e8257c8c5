pragma ComponentBehavior: Bound

import QtQuick
import Tolvin.Ui
import Tolvin.MessageContent
import Tolvin.Conversation

// One row of the transcript: the time separator above it, a hand-off notice or a message (the
// user's bubble, or the answer with its blocks, pictures and rating bar).
Column {
    id: entry

    // The conversation the message belongs to, for its ratings and the agent's state.
    required property ConversationController conversation

    required property string messageId
    required property string author
    required property string text
    required property string separator
    required property bool streaming
    required property string feedbackId
    required property int rating
    required property bool lastRateable
    required property bool noteOpen
    required property var images
    required property var handedTo
    required property MessageDocument document

    readonly property bool mine: entry.author === "user"
    readonly property bool handOff: entry.handedTo.kind === "handoff"
    readonly property bool handedResult: entry.handedTo.kind === "result"

    width: ListView.view ? Math.min(ListView.view.width, 768) : 0
    x: ListView.view ? (ListView.view.width - width) / 2 : 0
    spacing: 6

    Text {
        visible: entry.separator !== ""
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: entry.separator
        color: Theme.mutedText
        font.family: Theme.fontFamily
        font.pixelSize: 11
    }

    // A hand-off: who took the work, in a muted line instead of a bubble.
    Row {
        objectName: "handOff-" + entry.messageId
        visible: entry.handOff
        x: 16
        width: parent.width - 32
        spacing: 8

        AgentAvatar {
            anchors.verticalCenter: parent.verticalCenter
            width: 18
            height: 18
            size: 18
            color: entry.handedTo.color ?? ""
            seed: entry.handedTo.id ?? ""
                        bobbing: entry.conversation.working
                    }
        TextEdit {
            width: parent.width - 26
            anchors.verticalCenter: parent.verticalCenter
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.PlainText
            text: entry.handOff ? entry.text : ""
            color: Theme.mutedText
            selectionColor: Theme.accent
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }
    }

    Item {
        objectName: "message-" + entry.messageId
        visible: !entry.handOff
        width: parent.width
        height: entry.handOff ? 0 : bubble.height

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

            x: entry.mine ? parent.width - width - 16 : 26
            width: Math.min(Math.max(entry.mine ? body.implicitWidth : (answer.wide ? bubble.widest : answer.naturalWidth),
                                     resultHead.visible ? resultHead.implicitWidth : 0, pictures.implicitWidth) + 28,
                            bubble.widest)
            height: content.implicitHeight + 20
            radius: 16
            color: entry.mine ? Theme.text : Theme.surface
            border.width: entry.mine ? 0 : 1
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
                // An answer is drawn from its blocks; the user's words as they were typed.
                MessageBody {
                    id: answer

                    visible: !entry.mine
                    width: parent.width
                    document: entry.document
                }
                TextEdit {
                    id: body

                    width: parent.width
                    visible: entry.mine && entry.text !== ""
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    text: entry.text
                    color: entry.mine ? Theme.background : Theme.text
                    selectionColor: Theme.accent
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                }
                // The message's pictures, each at most 288 pixels high.
                Column {
                    id: pictures

                    spacing: 6

                    Repeater {
                        model: entry.images

                        delegate: Image {
                            required property string modelData

                            readonly property real fit: implicitHeight > 288 ? 288 / implicitHeight : 1

                            source: modelData
                            asynchronous: true
                            fillMode: Image.PreserveAspectFit
                                                        width: Math.min(implicitWidth * fit, bubble.widest - 28)
                                                        height: implicitWidth > 0 ? width * implicitHeight / implicitWidth : 0
                        }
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
        visible: !entry.mine && entry.feedbackId !== ""
                 && (entryHover.hovered || barHover.hovered || entry.noteOpen
                     || (entry.lastRateable && entry.rating !== 0))

        HoverHandler {
            id: barHover
        }

        IconButton {
            width: 26
            height: 26
            iconSize: 15
            objectName: "thumbsUp-" + entry.feedbackId
            icon: "thumb-up"
            tip: "Buena respuesta"
            chosen: entry.rating === 1
            chosenColor: Theme.text
                        onClicked: entry.conversation.thumbsUp(entry.feedbackId)
                    }
        IconButton {
            width: 26
            height: 26
            iconSize: 15
            objectName: "thumbsDown-" + entry.feedbackId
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
                onAccepted: entry.conversation.submitNote(entry.feedbackId, text)
        onEscaped: entry.conversation.cancelNote(entry.feedbackId)
            }
}
