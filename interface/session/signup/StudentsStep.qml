pragma ComponentBehavior: Bound

import QtQuick
import Tolvin.Ui
import Tolvin.Signup

// How many students: one button per size.
AgentLead {
    id: step

    required property SignupFlow flow

    objectName: "studentsStep"
    lead: "Hola, soy tu Zazur Avede. Cuéntame un poco de tu escuela y empezamos."
    title: "¿Cuántos alumnos tiene tu escuela?"

    Repeater {
        model: step.flow.sizes

        PillButton {
            required property string value
            required property string label

            objectName: "size_" + value
            fixedWidth: step.width
            kind: "outline"
            text: label
            onClicked: step.flow.answerStudents(value)
        }
    }
}
