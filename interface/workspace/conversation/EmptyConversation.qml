pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Tolvin.Ui
import Tolvin.Conversation

// A channel without messages yet: its avatar, a line saying so and its suggested questions.
Column {
    id: empty

    required property ConversationController conversation

    objectName: "emptyState"
    visible: empty.conversation.empty && !empty.conversation.showThinking
    spacing: 12

    AgentAvatar {
        anchors.horizontalCenter: parent.horizontalCenter
        color: empty.conversation.channelColor
        seed: empty.conversation.avatarId
        golden: empty.conversation.golden
        size: 56
    }
    Text {
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: "Sin conversación todavía con " + empty.conversation.channelName + "."
        color: Theme.mutedText
        font.family: Theme.fontFamily
        font.pixelSize: 14
    }
    Flow {
        width: parent.width
        spacing: 8

        Repeater {
            model: empty.conversation.suggestions

            delegate: PillButton {
                id: suggestion

                required property var modelData

                kind: "outline"
                implicitHeight: 34
                text: suggestion.modelData.label
                ToolTip.visible: hovered.hovered
                ToolTip.text: suggestion.modelData.label
                onClicked: empty.conversation.send(suggestion.modelData.prompt)

                HoverHandler {
                    id: hovered
                }
            }
        }
    }
}
