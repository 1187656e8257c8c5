import QtQuick
import Tolvin.Ui
import Tolvin.Conversation

// The channel's avatar bobbing beside a phrase that changes every 2.4 seconds.
Row {
    id: indicator

    property int phrase: 0
    required property ConversationController conversation

    spacing: 8

    onVisibleChanged: indicator.phrase = 0

    Timer {
        interval: 2400
        repeat: true
        running: indicator.visible
        onTriggered: indicator.phrase = (indicator.phrase + 1) % 6
    }

    AgentAvatar {
        anchors.verticalCenter: parent.verticalCenter
        color: indicator.conversation ? indicator.conversation.channelColor : "neutral"
        seed: indicator.conversation ? indicator.conversation.avatarId : "tolvin-general"
        bobbing: true
        size: 22
    }
    Text {
        objectName: "thinkingPhrase"
        anchors.verticalCenter: parent.verticalCenter
        text: indicator.conversation ? indicator.conversation.thinkingPhrases[indicator.phrase] : ""
        color: Theme.mutedText
        font.family: Theme.fontFamily
        font.pixelSize: 13

        onTextChanged: fadeIn.restart()

        NumberAnimation on opacity {
            id: fadeIn

            from: 0
            to: 1
            duration: Theme.reducedMotion ? 0 : 300
            running: false
        }
    }
}
