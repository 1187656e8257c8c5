pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Tolvin.Ui
import Tolvin.Preferences

// "Equipo": how much the agents may do alone in each area of the school's work.
Column {
    id: page

    required property TeamSettings settings

    objectName: "teamPage"
    spacing: 0

    SectionHeading {
        width: parent.width
        title: "Autonomía del equipo"
        note: "Cuánta autonomía tiene cada área del equipo: Preguntar = te propone y apruebas · Auto = lo hace y te informa · Apagado = ni lo propone."
    }
    Text {
        objectName: "teamError"
        width: parent.width
        topPadding: 8
        visible: page.settings.error !== ""
        text: page.settings.error
        color: Theme.error
        font.family: Theme.fontFamily
        font.pixelSize: 13
        wrapMode: Text.Wrap
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }
    Item {
        width: parent.width
        height: 10
    }

    Repeater {
        model: page.settings

        delegate: Item {
            id: row

            required property string domainId
            required property string label
            required property string level
            required property bool minors
            required property bool soon
            required property bool saving

            objectName: "domain-" + row.domainId
            width: page.width
            height: 44

            Text {
                anchors.left: parent.left
                anchors.right: selector.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                text: row.label
                elide: Text.ElideRight
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: 14
            }
            LevelSelector {
                id: selector

                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: !row.soon
                domainLabel: row.label
                level: row.level
                minors: row.minors
                enabled: page.settings.loaded && !row.saving
                onChosen: level => page.settings.choose(row.domainId, level)
            }
            Rectangle {
                objectName: "soonTag"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: row.soon
                width: soonText.implicitWidth + 16
                height: 22
                radius: 11
                color: Theme.divider
                ToolTip.visible: soonHover.hovered
                ToolTip.text: "El envío real espera la aprobación de la plantilla de WhatsApp: el dial todavía no tendría efecto."

                Accessible.role: Accessible.StaticText
                Accessible.name: row.label + ": Pronto"
                Accessible.description: ToolTip.text

                Text {
                    id: soonText

                    anchors.centerIn: parent
                    text: "Pronto"
                    color: Theme.mutedText
                    font.family: Theme.fontFamily
                    font.pixelSize: 11
                    font.weight: Font.Medium
                }
                HoverHandler {
                    id: soonHover
                }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: Theme.divider
            }
        }
    }

    Text {
        width: parent.width
        topPadding: 14
        text: "Alumnos, Fotos y vídeos, Informes, Inscripciones y Altas siempre pasan por ti: son datos de menores."
        color: Theme.mutedText
        font.family: Theme.fontFamily
        font.pixelSize: 12
        wrapMode: Text.Wrap
    }
}
