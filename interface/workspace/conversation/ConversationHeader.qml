pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Tolvin.Ui
import Tolvin.Conversation

// A channel's header: its avatar and name (a way to its routines), the working mark, and the
// buttons for routines and a new conversation.
Item {
    id: header

    required property ConversationController conversation

    signal routinesRequested
    signal newConversationRequested
    signal editorRequested(string teammateId)

    height: 64

    Row {
        id: channelButton

        objectName: "channelButton"
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 10
        spacing: 10

        Accessible.role: Accessible.Button
        Accessible.name: "Rutinas de " + header.conversation.channelName
        Accessible.onPressAction: header.routinesRequested()
        ToolTip.visible: channelHover.hovered
        ToolTip.text: "Rutinas de " + header.conversation.channelName

        HoverHandler {
            id: channelHover

            cursorShape: Qt.PointingHandCursor
        }
        TapHandler {
            onTapped: header.routinesRequested()
        }

        Item {
            width: 26
            height: 26

            AgentAvatar {
                anchors.fill: parent
                color: header.conversation.channelColor
                seed: header.conversation.avatarId
                golden: header.conversation.golden
                pop: true
                size: 26
            }
        }
        Text {
            objectName: "conversationName"
            anchors.verticalCenter: parent.verticalCenter
            text: header.conversation.channelName
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: 16
            font.weight: Font.DemiBold
        }
        Rectangle {
            visible: header.conversation.golden
            anchors.verticalCenter: parent.verticalCenter
            width: badge.implicitWidth + 12
            height: 18
            radius: 9
            color: Theme.superBadge

            Text {
                id: badge

                anchors.centerIn: parent
                text: "superagente"
                color: Theme.superBadgeText
                font.family: Theme.fontFamily
                font.pixelSize: 10
                font.weight: Font.DemiBold
            }
        }
    }
    Row {
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 10
        spacing: 10

        Row {
            objectName: "workingLabel"
            visible: header.conversation.working
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6

            PulsingDot {
                anchors.verticalCenter: parent.verticalCenter
                width: 8
                height: 8
                color: Theme.working
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "trabajando…"
                color: Theme.mutedText
                font.family: Theme.fontFamily
                font.pixelSize: 12
            }
        }
        IconButton {
            width: 28
            height: 28
            iconSize: 17
            objectName: "routinesButton"
            icon: "clock"
            tip: "Rutinas"
            onClicked: header.routinesRequested()
        }
        IconButton {
            width: 28
            height: 28
            iconSize: 17
            objectName: "editTeammateButton"
            visible: header.conversation.teammateId !== ""
            icon: "gear"
            tip: "Editar agente"
            onClicked: header.editorRequested(header.conversation.teammateId)
        }
        IconButton {
            width: 28
            height: 28
            iconSize: 17
            objectName: "newConversationButton"
            icon: "compose"
            tip: "Nueva conversación"
            onClicked: header.newConversationRequested()
        }
    }
}
