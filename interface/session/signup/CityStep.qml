import QtQuick
import Tolvin.Ui
import Tolvin.Signup

// The club's town.
AgentLead {
    id: step

    required property SignupFlow flow
    readonly property bool ready: step.flow.townReady(town.text)

    objectName: "cityStep"
    lead: "Para la ficha del club y el horario de tus clases."
    title: "¿En qué ciudad está el club?"
    Component.onCompleted: town.focusInput()

    TextBox {
        id: town

        objectName: "townField"
        width: step.width
        label: "Ciudad"
        placeholder: "Ciudad"
        text: step.flow.town
        onAccepted: step.flow.answerCity(town.text)
    }
    ContinueButton {
        enabled: step.ready
        onClicked: step.flow.answerCity(town.text)
    }
}
