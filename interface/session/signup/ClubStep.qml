import QtQuick
import Tolvin.Ui
import Tolvin.Signup

// The school's name and the phone families will see.
AgentLead {
    id: step

    required property SignupFlow flow
    readonly property bool ready: step.flow.clubReady(name.text, phone.text)

    objectName: "clubStep"
    lead: "Así te verán las familias."
    title: "¿Cómo se llama tu escuela?"
    Component.onCompleted: name.focusInput()

    function answer() {
        if (step.ready)
            step.flow.answerClub(name.text, phone.text);
    }

    TextBox {
        id: name

        objectName: "schoolNameField"
        width: step.width
        label: "Nombre de la escuela"
        placeholder: "Nombre de la escuela"
        text: step.flow.name
        onAccepted: phone.focusInput()
    }
    TextBox {
        id: phone

        objectName: "phoneField"
        width: step.width
        label: "Teléfono del club"
        placeholder: "+34 600 000 000"
        inputMethodHints: Qt.ImhDialableCharactersOnly
        text: step.flow.telephone
        onAccepted: step.answer()
    }
    Text {
        width: step.width
        wrapMode: Text.WordWrap
        text: "Sale en la ficha pública del club. Si solo tenéis el móvil del entrenador, vale ese."
        color: Theme.mutedText
        font.family: Theme.fontFamily
        font.pixelSize: 12
    }
    ContinueButton {
        enabled: step.ready
        onClicked: step.answer()
    }
}
