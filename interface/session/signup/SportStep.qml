pragma ComponentBehavior: Bound

import QtQuick
import Tolvin.Ui
import Tolvin.Signup

// The sports taught: the popular ones as chips, or every sport filtered by a search; chosen chips
// stay chosen when a search hides them.
AgentLead {
    id: step

    required property SignupFlow flow

    objectName: "sportStep"
    lead: "Así tus insignias y tus agentes hablan el idioma de tu deporte."
    title: "¿Qué deporte enseñáis?"

    TextBox {
        id: search

        objectName: "sportSearch"
        visible: step.flow.otherSports
        width: step.width
        label: "Busca tu deporte"
        placeholder: "Busca tu deporte"
        leadingIcon: "search"
        text: step.flow.sportFilter
        input.onTextEdited: step.flow.sportFilter = search.text
        onAccepted: step.flow.answerSports()
    }
    Flow {
        width: step.width
        spacing: 8

        Repeater {
            model: step.flow.sportChoices

            SportChip {
                required property string value
                required property string label
                required property bool chosen

                objectName: "sport_" + value
                text: label
                checked: chosen
                onClicked: step.flow.toggleSport(value)
            }
        }
        SportChip {
            objectName: "otherSport"
            visible: !step.flow.otherSports
            text: "Otro deporte…"
            onClicked: {
                step.flow.showOtherSports();
                search.focusInput();
            }
        }
    }
    ContinueButton {
        enabled: step.flow.sportsChosen
        onClicked: step.flow.answerSports()
    }
    Text {
        width: step.width
        horizontalAlignment: Text.AlignHCenter
        text: "Puedes elegir varios."
        color: Theme.mutedText
        font.family: Theme.fontFamily
        font.pixelSize: 12
    }
}
