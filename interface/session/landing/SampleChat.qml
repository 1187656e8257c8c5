import QtQuick
import Tolvin.Ui

// A story's sample conversation: the agent's header, then the user's message (or voice note) and
// the agent's answer rising in one after the other when the story shows.
Rectangle {
    id: card

    property bool shown: false
    property string agent
    property string colour
    property string userMessage
    property string voiceNote
    property string agentMessage

    implicitHeight: content.implicitHeight + 24
    radius: 18
    color: Theme.chatCard

    Accessible.role: Accessible.Grouping
    Accessible.name: "Conversación de ejemplo con " + card.agent

    function rise() {
        if (!card.shown || Theme.reducedMotion)
            return;
        userRise.restart();
        agentRise.restart();
    }

    onShownChanged: card.rise()
    Component.onCompleted: card.rise()

    Column {
        id: content

        x: 12
        y: 12
        width: parent.width - 24
        spacing: 10

        Row {
            spacing: 10

            AgentAvatar {
                anchors.verticalCenter: parent.verticalCenter
                color: card.colour
                seed: "w-" + card.colour
                size: 32
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter

                Text {
                    text: card.agent
                    color: Theme.onLight
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    font.weight: Font.Bold
                }
                Text {
                    text: "Tolvin Agents · en línea"
                    color: Theme.chatMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: 11
                }
            }
        }
        Item {
            id: userLine

            width: parent.width
            height: userBubble.height
            opacity: Theme.reducedMotion ? 1 : 0

            Rectangle {
                id: userBubble

                anchors.right: parent.right
                width: card.voiceNote !== "" ? voice.implicitWidth + 20
                                             : Math.min(parent.width * 0.85, userText.implicitWidth + 24)
                height: (card.voiceNote !== "" ? voice.implicitHeight : userText.height) + 16
                radius: 14
                color: Theme.chatYellow

                VoiceNote {
                    id: voice

                    visible: card.voiceNote !== ""
                    anchors.centerIn: parent
                    duration: card.voiceNote
                }
                Text {
                    id: userText

                    visible: card.voiceNote === ""
                    x: 12
                    y: 8
                    width: parent.width - 24
                    wrapMode: Text.WordWrap
                    text: card.userMessage
                    color: Theme.onLight
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                }
            }
            SequentialAnimation {
                id: userRise

                PauseAnimation {
                    duration: 180
                }
                NumberAnimation {
                    target: userLine
                    property: "opacity"
                    from: 0
                    to: 1
                    duration: 260
                }
            }
        }
        Item {
            id: agentLine

            width: parent.width
            height: agentBubble.height
            opacity: Theme.reducedMotion ? 1 : 0

            Rectangle {
                id: agentBubble

                width: Math.min(parent.width * 0.9, agentText.implicitWidth + 24)
                height: agentText.height + 16
                radius: 14
                color: Theme.onColor
                border.width: 1
                border.color: Theme.chatBorder

                Text {
                    id: agentText

                    x: 12
                    y: 8
                    width: parent.width - 24
                    wrapMode: Text.WordWrap
                    text: card.agentMessage
                    color: Theme.onLight
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                }
            }
            SequentialAnimation {
                id: agentRise

                PauseAnimation {
                    duration: 630
                }
                NumberAnimation {
                    target: agentLine
                    property: "opacity"
                    from: 0
                    to: 1
                    duration: 260
                }
            }
        }
    }
}
