pragma ComponentBehavior: Bound

import QtQuick
import Tolvin.Ui
import Tolvin.Preferences

// "Conectores": what the agents may use on the school's behalf, by group, with each one's state and
// the web page where it is managed.
Column {
    id: page

    required property ConnectorSettings settings

    objectName: "connectorsPage"
    spacing: 0

    SectionHeading {
        width: parent.width
        title: "Conectores"
        note: "Las cuentas y plataformas que tus agentes pueden usar en tu nombre. También puedes pedirle a cualquier agente que te guíe para conectarlas."
    }

    Repeater {
        model: page.settings.groups

        delegate: Column {
            id: group

            required property var modelData

            width: page.width
            spacing: 8

            Text {
                topPadding: 18
                text: group.modelData.title.toUpperCase()
                color: Theme.mutedText
                font.family: Theme.fontFamily
                font.pixelSize: 11
                font.weight: Font.DemiBold
                font.letterSpacing: 0.6
                Accessible.role: Accessible.Heading
                Accessible.name: group.modelData.title
            }
            Grid {
                id: grid

                width: parent.width
                columns: 2
                columnSpacing: 10
                rowSpacing: 10

                Repeater {
                    model: group.modelData.connectors

                    delegate: Rectangle {
                        id: card

                        required property var modelData
                        readonly property color brand: card.modelData.brand
                        // A near-black brand would vanish on the dark surface.
                        readonly property color ink: Theme.dark && 0.3 * card.brand.r + 0.59 * card.brand.g
                                                     + 0.11 * card.brand.b < 0.25 ? Theme.text : card.brand

                        objectName: "connector-" + card.modelData.id
                        width: (grid.width - grid.columnSpacing) / 2
                        height: 92
                        radius: 12
                        color: Theme.surface
                        border.width: 1
                        border.color: Theme.divider

                        Accessible.role: Accessible.StaticText
                        Accessible.name: card.modelData.label + ": " + card.modelData.stateLabel
                        Accessible.description: card.modelData.hint

                        Item {
                            id: badge

                            x: 12
                            y: 12
                            width: 28
                            height: 28

                            Rectangle {
                                anchors.fill: parent
                                radius: 8
                                color: card.ink
                                opacity: 0.14
                            }
                            Icon {
                                id: brandIcon

                                anchors.centerIn: parent
                                visible: brandIcon.path !== ""
                                name: card.modelData.icon
                                size: 16
                                color: card.ink
                            }
                            // A brand without a drawing of ours: its initial.
                            Text {
                                anchors.centerIn: parent
                                visible: brandIcon.path === ""
                                text: card.modelData.label.charAt(0)
                                color: card.ink
                                font.family: Theme.fontFamily
                                font.pixelSize: 14
                                font.weight: Font.Bold
                            }
                        }
                        Column {
                            anchors.left: badge.right
                            anchors.leftMargin: 10
                            anchors.right: parent.right
                            anchors.rightMargin: 12
                            y: 10
                            spacing: 2

                            Text {
                                width: parent.width
                                text: card.modelData.label
                                elide: Text.ElideRight
                                color: Theme.text
                                font.family: Theme.fontFamily
                                font.pixelSize: 14
                                font.weight: Font.Medium
                            }
                            Text {
                                width: parent.width
                                text: card.modelData.hint
                                elide: Text.ElideRight
                                color: Theme.mutedText
                                font.family: Theme.fontFamily
                                font.pixelSize: 12
                            }
                        }
                        Row {
                            x: 12
                            anchors.bottom: parent.bottom
                            anchors.bottomMargin: 12
                            spacing: 6

                            Rectangle {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 7
                                height: 7
                                radius: 3.5
                                color: card.modelData.state === "connected" ? Theme.success
                                       : card.modelData.state === "soon" ? Theme.divider : Theme.unavailable
                            }
                            Text {
                                objectName: "connectorState"
                                anchors.verticalCenter: parent.verticalCenter
                                text: card.modelData.stateLabel
                                color: card.modelData.state === "connected" ? Theme.success : Theme.mutedText
                                font.family: Theme.fontFamily
                                font.pixelSize: 12
                            }
                        }
                        Row {
                            anchors.right: parent.right
                            anchors.rightMargin: 12
                            anchors.bottom: parent.bottom
                            anchors.bottomMargin: 10
                            visible: card.modelData.action !== ""
                            spacing: 4

                            LinkText {
                                objectName: "connectorAction"
                                text: card.modelData.action
                                font.pixelSize: 12
                                Accessible.name: card.modelData.action + " " + card.modelData.label
                                onClicked: page.settings.open(card.modelData.id)
                            }
                            Icon {
                                anchors.verticalCenter: parent.verticalCenter
                                name: "external"
                                size: 11
                                color: Theme.mutedText
                            }
                        }
                    }
                }
            }
        }
    }

    Text {
        width: parent.width
        topPadding: 16
        text: "Los conectores se configuran una vez en tu Tolvin y quedan disponibles aquí, en la web y en la app. Pídele a un agente «conéctame Instagram» y te llevará de la mano."
        color: Theme.mutedText
        font.family: Theme.fontFamily
        font.pixelSize: 12
        wrapMode: Text.Wrap
    }
}
