pragma ComponentBehavior: Bound

import QtQuick
import Tolvin.Ui

// The designed collection: its name and its badges two by two, rising in one after another.
Rectangle {
    id: card

    required property string collectionName
    required property var badges

    implicitHeight: content.implicitHeight + 32
    radius: 16
    color: Theme.surface
    border.width: 1
    border.color: Theme.divider

    Accessible.role: Accessible.Grouping
    Accessible.name: "Colección " + card.collectionName

    Column {
        id: content

        x: 16
        y: 16
        width: parent.width - 32
        spacing: 4

        Text {
            text: "COLECCIÓN"
            color: Theme.mutedText
            font.family: Theme.fontFamily
            font.pixelSize: 11
            font.letterSpacing: 1
        }
        Text {
            objectName: "collectionName"
            width: parent.width
            wrapMode: Text.WordWrap
            text: card.collectionName
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: 17
            font.weight: Font.Bold
        }
        Item {
            width: 1
            height: 8
        }
        Grid {
            objectName: "badgeGrid"
            width: parent.width
            columns: 2
            columnSpacing: 12
            rowSpacing: 14

            Repeater {
                model: card.badges

                Row {
                    id: badge

                    required property int index
                    required property string name
                    required property string description
                    required property string rarity
                    required property string ring
                    required property string fill
                    required property string initial

                    width: (content.width - 12) / 2
                    spacing: 10
                    opacity: Theme.reducedMotion ? 1 : 0
                    Accessible.role: Accessible.StaticText
                    Accessible.name: badge.name + ", " + badge.rarity + ". " + badge.description

                    // Each rises in 110 ms after the one before it.
                    SequentialAnimation on opacity {
                        running: !Theme.reducedMotion
                        PauseAnimation {
                            duration: 120 + 110 * badge.index
                        }
                        NumberAnimation {
                            to: 1
                            duration: 260
                            easing.type: Easing.OutCubic
                        }
                    }

                    BadgeMedal {
                        ring: badge.ring
                        fill: badge.fill
                        initial: badge.initial
                        size: 44
                    }
                    Column {
                        width: parent.width - 54
                        spacing: 2

                        Text {
                            width: parent.width
                            elide: Text.ElideRight
                            text: badge.name
                            color: Theme.text
                            font.family: Theme.fontFamily
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                        }
                        Text {
                            width: parent.width
                            wrapMode: Text.WordWrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            text: badge.description
                            color: Theme.mutedText
                            font.family: Theme.fontFamily
                            font.pixelSize: 12
                        }
                        Text {
                            text: badge.rarity
                            color: badge.ring
                            font.family: Theme.fontFamily
                            font.pixelSize: 11
                            font.weight: Font.DemiBold
                        }
                    }
                }
            }
        }
    }
}
