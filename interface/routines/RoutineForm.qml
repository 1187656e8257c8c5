import QtQuick
import Tolvin.Ui
import Tolvin.Routines

// The form that creates a routine for the panel's agent.
Rectangle {
    id: form

    required property RoutinesPanelController panel

    signal escaped

    function focusName() {
        nameBox.focusInput();
    }

    objectName: "routineForm"
    implicitHeight: fields.implicitHeight + 28
    radius: 12
    color: Theme.background
    border.width: 1
    border.color: Theme.divider

    Accessible.role: Accessible.Form
    Accessible.name: "Nueva rutina"

    Column {
        id: fields

        x: 14
        y: 14
        width: form.width - 28
        spacing: 8

        FieldLabel {
            text: "Nombre"
        }
        TextBox {
            id: nameBox

            objectName: "formName"
            width: fields.width
            height: 38
            radius: 8
            label: "Nombre"
            placeholder: "Ponle nombre a esta rutina"
            text: form.panel.formName
            input.maximumLength: 80
            onTextChanged: form.panel.formName = nameBox.text
            onAccepted: form.panel.create()
            onEscaped: form.escaped()
        }
        FieldLabel {
            text: "Instrucción"
        }
        InstructionField {
            objectName: "formInstruction"
            width: fields.width
            rows: 3
            text: form.panel.formInstruction
            onTextChanged: form.panel.formInstruction = text
            onEscaped: form.escaped()
        }
        ScheduleFields {
            width: fields.width
            editor: form.panel.formSchedule
            onEscaped: form.escaped()
        }
        Text {
            objectName: "formError"
            visible: text !== ""
            width: fields.width
            text: form.panel.formError
            wrapMode: Text.Wrap
            color: Theme.error
            font.family: Theme.fontFamily
            font.pixelSize: 13
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
        Row {
            spacing: 8

            PillButton {
                objectName: "createRoutineButton"
                height: 36
                text: form.panel.createLabel
                enabled: form.panel.canCreate
                onClicked: form.panel.create()
            }
            PillButton {
                objectName: "cancelRoutineButton"
                height: 36
                kind: "outline"
                text: "Cancelar"
                onClicked: form.panel.cancelForm()
            }
        }
    }
}
