pragma ComponentBehavior: Bound

import QtQuick
import Tolvin.Ui
import Tolvin.Conversation

// A hand-off: who took the work, in a muted line instead of a bubble.
Column {
    id: entry

    required property ConversationController conversation
    required property string messageId
    required property string text
    required property string separator
    required property var handedTo

    width: ListView.view ? Math.min(ListView.view.width, 768) : 0
    x: ListView.view ? (ListView.view.width - width) / 2 : 0
    spacing: 6

    TranscriptSeparator {
        width: parent.width
        separator: entry.separator
    }

    Row {
        objectName: "handOff-" + entry.messageId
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
            text: entry.text
            color: Theme.mutedText
            selectionColor: Theme.accent
            font.family: Theme.fontFamily
            font.pixelSize: 13
            Accessible.role: Accessible.StaticText
            Accessible.name: entry.text
        }
    }
}
