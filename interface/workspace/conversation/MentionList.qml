pragma ComponentBehavior: Bound

import QtQuick
import Tolvin.Ui
import Tolvin.Conversation

// The agents and connectors that match the "@" being typed; hovering one makes it the current
// one, a press picks it.
Rectangle {
    id: list

    required property ComposerController composer

    // The entry at `index` was pressed.
    signal picked(int index)

    objectName: "mentionList"
    width: 320
    height: mentions.implicitHeight + 8
    visible: list.composer.mentionEntries.length > 0
    radius: 12
    color: Theme.surface
    border.width: 1
    border.color: Theme.divider

    Column {
        id: mentions

        anchors.fill: parent
        anchors.margins: 4

        Repeater {
            model: list.composer.mentionEntries

            delegate: Rectangle {
                id: mention

                required property int index
                required property var modelData

                objectName: "mention-" + mention.modelData.name
                width: 312
                height: 34
                radius: 8
                color: mention.index === list.composer.mentionIndex ? Theme.divider
                                                                                            : "transparent"

                Accessible.role: Accessible.ListItem
                Accessible.name: mention.modelData.name

                Item {
                    id: mark

                    anchors.left: parent.left
                    anchors.leftMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    width: 22
                    height: 22

                    AgentAvatar {
                        visible: mention.modelData.kind === "agent"
                        anchors.fill: parent
                        color: mention.modelData.blob
                        seed: mention.modelData.agentId !== "" ? mention.modelData.agentId : mention.modelData.name
                        size: 22
                    }
                    Rectangle {
                        visible: mention.modelData.kind === "connector"
                        anchors.fill: parent
                        radius: 5
                        color: mention.modelData.color

                        Text {
                            anchors.centerIn: parent
                            text: mention.modelData.name.charAt(0).toUpperCase()
                            color: Theme.onColor
                            font.family: Theme.fontFamily
                            font.pixelSize: 11
                            font.weight: Font.Bold
                        }
                    }
                }
                Text {
                    anchors.left: mark.right
                    anchors.leftMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: mention.modelData.name + (mention.modelData.hint !== "" ? "  " + mention.modelData.hint : "")
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                }
                Text {
                    anchors.right: parent.right
                    anchors.rightMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    text: mention.modelData.kind === "agent" ? "Agente" : "Conector"
                    color: Theme.mutedText
                    font.family: Theme.fontFamily
                    font.pixelSize: 11
                }
                HoverHandler {
                    onHoveredChanged: if (hovered)
                        list.composer.mentionIndex = mention.index
                }
                // A press picks the entry and leaves the focus in the input.
                TapHandler {
                    onTapped: list.picked(mention.index)
                }
            }
        }
    }
}
