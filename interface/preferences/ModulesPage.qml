pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Tolvin.Ui
import Tolvin.Preferences

// "Módulos": the school's sport modules by sport; an active one opens its dashboard, the others go
// to the general agent.
Column {
    id: page

    required property ModuleSettings settings

    objectName: "modulesPage"
    spacing: 0

    SectionHeading {
        width: parent.width
        title: "Módulos de tu deporte"
        note: "Los verticales de Tolvin por deporte. Actívalos pidiéndoselo a tu agente: él lo deja listo y te guía en la configuración."
    }

    Repeater {
        model: page.settings.modules

        delegate: Column {
            id: entry

            required property var modelData

            objectName: "module-" + entry.modelData.column
            width: page.width

            Text {
                visible: entry.modelData.firstOfSport
                topPadding: 18
                bottomPadding: 4
                text: entry.modelData.sport.toUpperCase()
                color: Theme.mutedText
                font.family: Theme.fontFamily
                font.pixelSize: 11
                font.weight: Font.DemiBold
                font.letterSpacing: 0.6
                Accessible.role: Accessible.Heading
                Accessible.name: entry.modelData.sport
            }
            Item {
                width: parent.width
                height: Math.max(texts.implicitHeight, action.height) + 20

                Rectangle {
                    id: dot

                    objectName: "moduleDot"
                    x: 2
                    y: 16
                    width: 8
                    height: 8
                    radius: 4
                    color: entry.modelData.active ? Theme.success : Theme.unavailable
                }
                Column {
                    id: texts

                    anchors.left: dot.right
                    anchors.leftMargin: 12
                    anchors.right: action.left
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2

                    Text {
                        width: parent.width
                        text: entry.modelData.label
                        color: Theme.text
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                        elide: Text.ElideRight
                        Accessible.role: Accessible.StaticText
                        Accessible.name: entry.modelData.label + (entry.modelData.active ? ", activo" : ", inactivo")
                    }
                    Text {
                        width: parent.width
                        text: entry.modelData.hint
                        color: Theme.mutedText
                        font.family: Theme.fontFamily
                        font.pixelSize: 12
                        elide: Text.ElideRight
                    }
                }
                Item {
                    id: action

                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: entry.modelData.active ? openLink.width : activateButton.width
                    height: entry.modelData.active ? openLink.height : activateButton.height

                    Row {
                        id: openLink

                        visible: entry.modelData.active
                        spacing: 4

                        LinkText {
                            objectName: "openModule"
                            text: "Abrir"
                            Accessible.name: "Abrir " + entry.modelData.label
                            onClicked: page.settings.open(entry.modelData.column)
                        }
                        Icon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "external"
                            size: 12
                            color: Theme.mutedText
                        }
                    }
                    PillButton {
                        id: activateButton

                        objectName: "activateModule"
                        visible: !entry.modelData.active
                        kind: "outline"
                        implicitHeight: 30
                        icon: "chat-plus"
                        text: "Activar con el agente"
                        Accessible.name: "Activar con el agente: " + entry.modelData.label
                        Accessible.description: entry.modelData.unknown ? ToolTip.text : ""
                        ToolTip.visible: entry.modelData.unknown && activateHover.hovered
                        ToolTip.text: "No pude leer el estado; el agente te lo confirma"
                        onClicked: page.settings.activate(entry.modelData.column)

                        HoverHandler {
                            id: activateHover
                        }
                    }
                }
            }
            Rectangle {
                width: parent.width
                height: 1
                color: Theme.divider
            }
        }
    }

    Text {
        width: parent.width
        topPadding: 14
        text: "También puedes pedirle al agente «¿qué módulos me recomiendas para mi club?» y te propone los de tu deporte."
        color: Theme.mutedText
        font.family: Theme.fontFamily
        font.pixelSize: 12
        wrapMode: Text.Wrap
    }
}
