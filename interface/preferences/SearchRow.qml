import QtQuick
import Tolvin.Ui

// One item the palette found, under its group's heading when it is the group's first: its mark (an
// agent's face, or an icon by kind), its title with a line under it, and on the right a time, a
// status, "Ajustes" or an agent's shortcut.
Item {
    id: row

    required property int index
    required property string kind
    required property string title
    required property string subtitle
    required property string trailing
    required property int shortcut
    required property string paletteColor
    required property string seed
    required property bool golden
    required property bool selected
    required property string heading
    readonly property string modifier: Qt.platform.os === "osx" ? "⌘" : "Ctrl "

    signal hovered
    signal chosen

    objectName: "searchItem-" + row.index
    height: body.height + (headingText.visible ? headingText.height : 0)

    Text {
        id: headingText

        visible: row.heading !== ""
        leftPadding: 16
        topPadding: 10
        bottomPadding: 4
        text: row.heading
        color: Theme.mutedText
        font.family: Theme.fontFamily
        font.pixelSize: 11
        font.weight: Font.DemiBold
        Accessible.role: Accessible.Heading
        Accessible.name: row.heading
    }

    Rectangle {
        id: body

        y: headingText.visible ? headingText.height : 0
        x: 6
        width: parent.width - 12
        height: 52
        radius: 10
        color: row.selected ? Theme.divider : "transparent"

        Accessible.role: Accessible.ListItem
        Accessible.name: row.title + (row.subtitle !== "" ? ", " + row.subtitle : "") + (row.trailing !== "" ? ", " + row.trailing : "")
        Accessible.selected: row.selected
        Accessible.onPressAction: row.chosen()

        Item {
            id: mark

            x: 14
            anchors.verticalCenter: parent.verticalCenter
            width: 28
            height: 28

            AgentAvatar {
                anchors.centerIn: parent
                visible: row.kind === "agent"
                size: 28
                width: 28
                height: 28
                color: row.paletteColor
                seed: row.seed
                golden: row.golden
            }
            Icon {
                anchors.centerIn: parent
                visible: row.kind !== "agent"
                name: row.kind === "message" ? "message-circle" : row.kind === "routine" ? "clock" : row.kind === "action" ? "check" : "gear"
                size: 16
                color: Theme.mutedText
            }
        }
        Column {
            anchors.left: mark.right
            anchors.leftMargin: 12
            anchors.right: side.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2

            Text {
                width: parent.width
                text: row.title
                elide: Text.ElideRight
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: 14
            }
            Text {
                width: parent.width
                visible: row.subtitle !== ""
                text: row.subtitle
                elide: Text.ElideRight
                color: Theme.mutedText
                font.family: Theme.fontFamily
                font.pixelSize: 12
            }
        }
        Item {
            id: side

            anchors.right: parent.right
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(cap.visible ? cap.width : 0, badge.visible ? badge.width : 0, plain.visible ? plain.implicitWidth : 0)
            height: 22

            Rectangle {
                id: cap

                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: row.kind === "agent" && row.shortcut > 0
                width: capText.implicitWidth + 12
                height: 22
                radius: 5
                color: Theme.background
                border.width: 1
                border.color: Theme.divider

                Text {
                    id: capText

                    anchors.centerIn: parent
                    text: row.modifier + row.shortcut
                    color: Theme.mutedText
                    font.family: Theme.fontFamily
                    font.pixelSize: 11
                }
            }
            Rectangle {
                id: badge

                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: row.kind === "action" && row.trailing !== ""
                width: badgeText.implicitWidth + 14
                height: 20
                radius: 10
                color: Theme.divider

                Text {
                    id: badgeText

                    anchors.centerIn: parent
                    text: row.trailing
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: 11
                }
            }
            Text {
                id: plain

                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: row.kind !== "agent" && row.kind !== "action" && row.trailing !== ""
                text: row.trailing
                color: Theme.mutedText
                font.family: Theme.fontFamily
                font.pixelSize: 12
            }
        }
        HoverHandler {
            onHoveredChanged: if (hovered)
                row.hovered()
        }
        TapHandler {
            onTapped: row.chosen()
        }
    }
}
