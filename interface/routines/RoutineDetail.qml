import QtQuick
import Tolvin.Ui
import Tolvin.Routines

// One routine open inside the panel: its switch and state, delete and save, the fields being
// edited, and the history of its runs.
Column {
    id: view

    required property RoutinesPanelController panel
    required property RoutineDetailController detail

    signal closed
    signal escaped

    objectName: "routineDetail"
    spacing: 14
    // Opened from a card, which is no longer on screen: the keys go on from here.
    Component.onCompleted: view.forceActiveFocus()

    Row {
        width: view.width
        spacing: 8

        IconButton {
            objectName: "routineBack"
            anchors.verticalCenter: parent.verticalCenter
            width: 30
            height: 30
            icon: "back"
            tip: "Volver a las rutinas"
            onClicked: view.panel.closeDetail()
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: view.width - 2 * 30 - 16
            text: view.detail.storedName
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: 16
            font.weight: Font.DemiBold
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        IconButton {
            objectName: "routineDetailClose"
            anchors.verticalCenter: parent.verticalCenter
            width: 30
            height: 30
            icon: "close"
            tip: "Cerrar"
            onClicked: view.closed()
        }
    }

    Item {
        width: view.width
        height: 36

        Row {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8

            ToggleSwitch {
                objectName: "detailSwitch"
                anchors.verticalCenter: parent.verticalCenter
                checked: view.detail.active
                label: view.detail.active ? "Desactivar rutina" : "Activar rutina"
                onToggled: view.panel.toggle(view.detail.routineId)
            }
            Text {
                objectName: "detailState"
                anchors.verticalCenter: parent.verticalCenter
                text: view.detail.stateText
                color: Theme.mutedText
                font.family: Theme.fontFamily
                font.pixelSize: 13
            }
        }
        Row {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12

            // A red text button; the first press asks, the second deletes.
            Text {
                id: remove

                objectName: "detailDelete"
                anchors.verticalCenter: parent.verticalCenter
                text: view.detail.deleteLabel
                enabled: !view.detail.busy
                opacity: remove.enabled ? 1 : 0.45
                color: Theme.error
                font.family: Theme.fontFamily
                font.pixelSize: 13
                font.weight: Font.DemiBold
                activeFocusOnTab: remove.enabled

                Accessible.role: Accessible.Button
                Accessible.name: remove.text
                Accessible.onPressAction: if (remove.enabled)
                    view.detail.trash()
                Keys.onSpacePressed: view.detail.trash()
                Keys.onReturnPressed: view.detail.trash()
                onActiveFocusChanged: if (!remove.activeFocus)
                    view.detail.disarm()

                FocusRing {
                    anchors.fill: parent
                    anchors.margins: -4
                    visible: remove.activeFocus
                }
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -4
                    cursorShape: Qt.PointingHandCursor
                    onClicked: {
                        remove.forceActiveFocus();
                        view.detail.trash();
                    }
                }
            }
            PillButton {
                objectName: "detailSave"
                height: 34
                text: view.detail.saveLabel
                enabled: view.detail.canSave
                onClicked: view.detail.save()
            }
        }
    }

    Column {
        width: view.width
        spacing: 8

        FieldLabel {
            text: "Nombre"
        }
        TextBox {
            id: nameBox

            objectName: "detailName"
            width: view.width
            height: 38
            radius: 8
            label: "Nombre"
            placeholder: "Ponle nombre a esta rutina"
            text: view.detail.name
            input.maximumLength: 80
            onTextChanged: view.detail.name = nameBox.text
            onAccepted: view.detail.save()
            onEscaped: view.escaped()
        }
        FieldLabel {
            text: "Instrucción"
        }
        InstructionField {
            objectName: "detailInstruction"
            width: view.width
            rows: 4
            text: view.detail.instruction
            onTextChanged: view.detail.instruction = text
            onEscaped: view.escaped()
        }
        ScheduleFields {
            width: view.width
            editor: view.detail.schedule
            onEscaped: view.escaped()
        }
        Text {
            objectName: "detailError"
            visible: text !== ""
            width: view.width
            text: view.detail.error
            wrapMode: Text.Wrap
            color: Theme.error
            font.family: Theme.fontFamily
            font.pixelSize: 13
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
    }

    Rectangle {
        width: view.width
        height: 1
        color: Theme.divider
    }
    Text {
        text: "Historial de ejecuciones"
        color: Theme.text
        font.family: Theme.fontFamily
        font.pixelSize: 13
        font.weight: Font.DemiBold
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Column {
        objectName: "detailHistory"
        width: view.width
        spacing: 6

        Repeater {
            model: view.detail.historyLoaded ? 0 : 2

            LoadingBlock {
                width: 200
                height: 14
                radius: 4
            }
        }
        Text {
            objectName: "historyEmpty"
            visible: view.detail.historyLoaded && view.detail.history.length === 0
            text: "Aún no hay ejecuciones."
            color: Theme.mutedText
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }
        Repeater {
            model: view.detail.history

            Row {
                id: run

                required property string modelData

                spacing: 8
                Accessible.role: Accessible.StaticText
                Accessible.name: run.modelData

                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 6
                    height: 6
                    radius: 3
                    color: Theme.mutedText
                }
                Text {
                    text: run.modelData
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    Accessible.ignored: true
                }
            }
        }
    }
    Text {
        width: view.width
        text: "Cada ejecución aparece también como conversación en el chat del agente."
        wrapMode: Text.Wrap
        color: Theme.mutedText
        font.family: Theme.fontFamily
        font.pixelSize: 12
    }
}
