import QtQuick
import QtQuick.Controls.Basic
import Tolvin.Ui
import Tolvin.Conversation

// The composer's bar: "+", the text field with the "@" keys, dictation where the platform listens,
// and send or stop.
Rectangle {
    id: bar

    required property ConversationController conversation
    // The text field, for the view around it to read, fill and focus.
    readonly property TextBox field: input

    // The "+" button was pressed.
    signal addRequested
    // Return in the field, or the send button.
    signal submitted

    objectName: "composer"
    height: 52
    radius: 26
    color: Theme.surface
    border.width: 1
    border.color: Theme.divider

    IconButton {
        id: addButton

        objectName: "addButton"
        anchors.left: parent.left
        anchors.leftMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        icon: "plus"
        tip: "Añadir"
        onClicked: bar.addRequested()
    }
    TextBox {
        id: input

        objectName: "composerInput"
        anchors.left: addButton.right
        anchors.right: dictate.visible ? dictate.left : action.left
        anchors.verticalCenter: parent.verticalCenter
        border.width: 0
        color: "transparent"
        label: "Escribir a " + bar.conversation.channelName
        placeholder: "Escribir a " + bar.conversation.channelName
        input.onTextEdited: bar.conversation.composer.edited(input.text)
        onAccepted: bar.submitted()
        onKeyPressed: event => {
            const c = bar.conversation.composer;
            if (c.mentionEntries.length === 0)
                return;
            if (event.key === Qt.Key_Down) {
                c.moveMention(1);
            } else if (event.key === Qt.Key_Up) {
                c.moveMention(-1);
            } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Tab) {
                input.text = c.pickMention(input.text, -1);
            } else if (event.key === Qt.Key_Escape) {
                input.text = c.dropMention(input.text);
            } else {
                return;
            }
            event.accepted = true;
        }
    }
    // Dictation, where the platform can listen.
    IconButton {
        id: dictate

        readonly property bool listening: bar.conversation.dictation !== null
                                          && bar.conversation.dictation.listening

        objectName: "dictateButton"
        visible: bar.conversation.dictation !== null
        anchors.right: action.visible ? action.left : parent.right
        anchors.rightMargin: action.visible ? 4 : 8
        anchors.verticalCenter: parent.verticalCenter
        icon: "mic"
        tip: dictate.listening ? "Parar el dictado" : "Dictar"
        tint: dictate.listening ? Theme.error : Theme.mutedText
        onClicked: bar.conversation.dictation.toggle(input.text)

        Rectangle {
            anchors.centerIn: parent
            width: 34
            height: 34
            radius: 17
            color: "transparent"
            border.width: 2
            border.color: Theme.error
            visible: dictate.listening
            opacity: 0.6

            SequentialAnimation on scale {
                running: dictate.listening && !Theme.reducedMotion
                loops: Animation.Infinite

                NumberAnimation {
                    from: 0.8
                    to: 1.15
                    duration: 700
                }
                NumberAnimation {
                    from: 1.15
                    to: 0.8
                    duration: 700
                }
            }
        }
    }
    Rectangle {
        id: action

        objectName: bar.conversation.busy ? "stopButton" : "sendButton"
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        width: 36
        height: 36
        radius: 18
        visible: bar.conversation.busy || input.text.trim() !== "" || bar.conversation.composer.attachments.length > 0
        color: Theme.text

        Accessible.role: Accessible.Button
        Accessible.name: bar.conversation.busy ? "Detener" : "Enviar"
        Accessible.onPressAction: bar.conversation.busy ? bar.conversation.stop() : bar.submitted()
        ToolTip.visible: actionHover.hovered
        ToolTip.text: bar.conversation.busy ? "Detener" : "Enviar"

        Icon {
            anchors.centerIn: parent
            name: bar.conversation.busy ? "stop" : "send"
            size: 16
            color: Theme.background
        }
        HoverHandler {
            id: actionHover
        }
        TapHandler {
            onTapped: bar.conversation.busy ? bar.conversation.stop() : bar.submitted()
        }
    }
}
