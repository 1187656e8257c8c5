import QtQuick
import Tolvin.Ui
import Tolvin.Signup

// The account: e-mail, a password that is not a common one, and the terms.
AgentLead {
    id: step

    required property SignupFlow flow

    objectName: "accessStep"
    lead: "Con esto entras en Tolvin. No se publica en ningún sitio y no te pedimos tarjeta."
    title: "Tu email y una contraseña"
    Component.onCompleted: email.focusInput()

    TextBox {
        id: email

        objectName: "signupEmail"
        width: step.width
        label: "Email"
        placeholder: "Email"
        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
        text: step.flow.email
        input.onTextEdited: step.flow.email = email.text
        onAccepted: password.focusInput()
    }
    TextBox {
        id: password

        objectName: "signupPassword"
        width: step.width
        label: "Contraseña"
        placeholder: "Contraseña"
        echoMode: step.flow.passwordVisible ? TextInput.Normal : TextInput.Password
        text: step.flow.password
        input.onTextEdited: step.flow.password = password.text
        trailingWidth: 32
        onAccepted: step.flow.createAccount()

        Item {
            objectName: "signupPasswordEye"
            anchors.fill: parent

            Accessible.role: Accessible.Button
            Accessible.name: step.flow.passwordVisible ? "Ocultar contraseña" : "Mostrar contraseña"
            Accessible.onPressAction: step.flow.passwordVisible = !step.flow.passwordVisible

            Icon {
                anchors.centerIn: parent
                name: step.flow.passwordVisible ? "eye-off" : "eye"
                color: Theme.mutedText
            }
            TapHandler {
                onTapped: step.flow.passwordVisible = !step.flow.passwordVisible
            }
        }
    }
    Text {
        objectName: "passwordHint"
        width: step.width
        wrapMode: Text.WordWrap
        text: step.flow.passwordWeak ? "Mínimo 8 caracteres y que no sea de las típicas." : "Mínimo 8 caracteres."
        color: step.flow.passwordWeak ? Theme.warning : Theme.mutedText
        font.family: Theme.fontFamily
        font.pixelSize: 12
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Flow {
        width: step.width
        spacing: 4

        CheckMark {
            objectName: "acceptTerms"
            text: "Acepto las"
            checked: step.flow.termsAccepted
            onToggled: checked => step.flow.termsAccepted = checked
            Accessible.name: "Acepto las condiciones y la política de privacidad"
        }
        LinkText {
            objectName: "termsLink"
            text: "condiciones"
            font.underline: true
            onClicked: step.flow.openTerms()
        }
        Text {
            text: "y la"
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }
        Row {
            LinkText {
                objectName: "privacyLink"
                text: "política de privacidad"
                font.underline: true
                onClicked: step.flow.openPrivacy()
            }
            Text {
                text: "."
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: 13
            }
        }
    }
    Text {
        objectName: "signupError"
        width: step.width
        visible: text !== ""
        wrapMode: Text.WordWrap
        text: step.flow.error
        color: Theme.error
        font.family: Theme.fontFamily
        font.pixelSize: 13
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }
    PillButton {
        objectName: "createAccount"
        fixedWidth: step.width
        text: "Crear mi cuenta gratis"
        enabled: step.flow.canCreateAccount
        onClicked: step.flow.createAccount()

        PulsingDot {
            visible: step.flow.busy
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: parent.left
            anchors.leftMargin: 18
        }
    }
}
