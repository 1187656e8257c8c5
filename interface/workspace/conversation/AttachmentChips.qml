pragma ComponentBehavior: Bound

import QtQuick
import Tolvin.Ui
import Tolvin.Conversation

// The files going with the next message, each with its remove button.
Flow {
    id: chips

    required property ComposerController composer

    objectName: "attachmentChips"
    height: chips.composer.attachments.length > 0 ? implicitHeight : 0
    spacing: 6

    Repeater {
        model: chips.composer.attachments

        delegate: Rectangle {
            id: chip

            required property int index
            required property var modelData

            objectName: "attachment-" + chip.index
            width: chipRow.implicitWidth + 16
            height: 30
            radius: 15
            color: Theme.surface
            border.width: 1
            border.color: Theme.divider

            Row {
                id: chipRow

                anchors.centerIn: parent
                spacing: 6

                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "paperclip"
                    size: 14
                    color: Theme.mutedText
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, 180)
                    elide: Text.ElideMiddle
                    text: chip.modelData.name
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                }
                Item {
                    objectName: "removeAttachment-" + chip.index
                    anchors.verticalCenter: parent.verticalCenter
                    width: 18
                    height: 18

                    Accessible.role: Accessible.Button
                    Accessible.name: "Quitar " + chip.modelData.name
                    Accessible.onPressAction: chips.composer.removeAttachment(chip.index)

                    Icon {
                        anchors.centerIn: parent
                        name: "close"
                        size: 12
                        color: Theme.mutedText
                    }
                    // Removing the chip takes this delegate away mid-click: a mouse area
                    // copes with that, a tap handler's release does not.
                    MouseArea {
                        anchors.fill: parent
                        onClicked: chips.composer.removeAttachment(chip.index)
                    }
                }
            }
        }
    }
}
