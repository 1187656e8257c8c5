import QtQuick
import Tolvin.Ui
import Tolvin.Routines

// One routine in the panel's list. A click, Enter or Space opens it; the switch and the trash
// keep their clicks to themselves.
Rectangle {
    id: card

    required property RoutinesPanelController panel
    required property string routineId
    required property string name
    required property string description
    required property string instruction
    required property bool active
    required property string nextRun
    required property string badgeTone
    required property string badgeText
    required property bool armed

    objectName: "routine-" + card.name
    implicitHeight: body.implicitHeight + 24
    radius: 12
    color: Theme.background
    border.width: 1
    border.color: Theme.divider
    opacity: card.active ? 1 : 0.6
    activeFocusOnTab: true

    Accessible.role: Accessible.Button
    Accessible.name: card.name
    Accessible.description: card.description + (card.active ? "" : ". Pausada")
    Accessible.onPressAction: card.panel.openDetail(card.routineId)
    Keys.onReturnPressed: card.panel.openDetail(card.routineId)
    Keys.onEnterPressed: card.panel.openDetail(card.routineId)
    Keys.onSpacePressed: card.panel.openDetail(card.routineId)

    // Under the switch and the trash, which take their own clicks.
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: card.panel.openDetail(card.routineId)
    }
    FocusRing {
        anchors.fill: parent
        radius: card.radius
        visible: card.activeFocus
    }

    Column {
        id: body

        x: 12
        y: 12
        width: card.width - 24
        spacing: 4

        Item {
            width: body.width
            height: Math.max(texts.implicitHeight, controls.height)

            Column {
                id: texts

                width: parent.width - controls.width - 8
                spacing: 3

                Text {
                    width: texts.width
                    text: card.name
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                }
                Text {
                    width: texts.width
                    text: card.description
                    elide: Text.ElideRight
                    color: Theme.mutedText
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                }
                Text {
                    width: texts.width
                    text: card.instruction
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                }
            }
            Row {
                id: controls

                anchors.right: parent.right
                spacing: 4

                ToggleSwitch {
                    objectName: "routineSwitch"
                    anchors.verticalCenter: parent.verticalCenter
                    checked: card.active
                    label: card.active ? "Desactivar rutina" : "Activar rutina"
                    onToggled: card.panel.toggle(card.routineId)
                }
                IconButton {
                    id: trash

                    objectName: "routineTrash"
                    width: 32
                    height: 32
                    icon: "trash"
                    iconSize: 16
                    tip: card.armed ? "¿Seguro? Eliminar rutina" : "Eliminar rutina"
                    tint: card.armed ? Theme.error : Theme.mutedText
                    onClicked: card.panel.trash(card.routineId)
                    // An armed trash left for elsewhere asks again next time.
                    onActiveFocusChanged: if (!trash.activeFocus)
                        card.panel.disarm(card.routineId)
                }
            }
        }
        Row {
            visible: card.nextRun !== "" || card.badgeText !== ""
            spacing: 12

            Text {
                objectName: "routineNextRun"
                visible: card.nextRun !== ""
                text: card.nextRun
                color: Theme.mutedText
                font.family: Theme.fontFamily
                font.pixelSize: 12
            }
            Row {
                visible: card.badgeText !== ""
                spacing: 5

                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 7
                    height: 7
                    radius: 3.5
                    color: card.badgeTone === "red" ? Theme.error : card.badgeTone === "blue" ? Theme.working : Theme.success
                }
                Text {
                    objectName: "routineBadge"
                    text: card.badgeText
                    color: Theme.mutedText
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                }
            }
        }
        Text {
            objectName: "routineArmedLine"
            visible: card.armed
            width: body.width
            text: "Pulsa de nuevo la papelera para eliminarla."
            wrapMode: Text.Wrap
            color: Theme.error
            font.family: Theme.fontFamily
            font.pixelSize: 12
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
    }
}
