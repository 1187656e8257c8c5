import QtQuick
import Tolvin.Ui
import Tolvin.Session

// The password sign-in: remembered address and password, "Recuérdame", the reset link and the way
// to the code sign-in.
Rectangle {
    id: view

    required property PasswordSignIn signIn
    // Small windows drop the avatar, the line under the title and the footer.
    readonly property bool compact: height <= 700

    signal codeRequested
    signal landingRequested
    signal signupRequested

    color: Theme.sheet

    Component.onCompleted: {
        view.signIn.show();
        email.focusInput();
    }
    Component.onDestruction: view.signIn.hide()

    IconButton {
        objectName: "backToLanding"
        x: 16
        y: 40
        width: 36
        height: 36
        icon: "arrow-left"
        iconSize: 18
        tip: "Volver a la bienvenida"
        onClicked: view.landingRequested()
    }

    Column {
        id: form

        // Centred as if no message showed: an error or a notice grows the form downwards instead
        // of moving everything above it.
        readonly property real messagesHeight: (errorText.visible ? errorText.height + form.spacing : 0)
                                               + (noticeText.visible ? noticeText.height + form.spacing : 0)

        anchors.horizontalCenter: parent.horizontalCenter
        y: Math.max(16, Math.round((view.height - form.height + form.messagesHeight) / 2))
        width: 288
        spacing: 14

        Wordmark {
            anchors.horizontalCenter: parent.horizontalCenter
            size: 32
        }
        AgentAvatar {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: !view.compact
            color: "neutral"
            seed: "tolvin"
            size: 60
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Tu equipo de agentes IA"
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: 22
            font.weight: Font.Bold
        }
        Text {
            width: parent.width
            visible: !view.compact
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: "Especialistas en deporte, clubes y escuelas."
            color: Theme.mutedText
            font.family: Theme.fontFamily
            font.pixelSize: 14
        }
        PillButton {
            objectName: "connectWithAccount"
            fixedWidth: parent.width
            text: "Conectar con mi cuenta de Tolvin"
            onClicked: view.codeRequested()
        }
        Item {
            width: parent.width
            height: 18

            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                height: 1
                color: Theme.divider
            }
            Rectangle {
                anchors.centerIn: parent
                width: divider.implicitWidth + 16
                height: parent.height
                color: view.color

                Text {
                    id: divider

                    anchors.centerIn: parent
                    text: "o entra con tu contraseña"
                    color: Theme.mutedText
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                }
            }
        }
        TextBox {
            id: email

            objectName: "emailField"
            width: parent.width
            label: "Email"
            placeholder: "Email"
            inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
            text: view.signIn.email
            input.onTextEdited: view.signIn.email = email.text
            onAccepted: password.focusInput()
        }
        TextBox {
            id: password

            objectName: "passwordField"
            width: parent.width
            label: "Contraseña"
            placeholder: "Contraseña"
            echoMode: view.signIn.passwordVisible ? TextInput.Normal : TextInput.Password
            text: view.signIn.password
            input.onTextEdited: view.signIn.password = password.text
            trailingWidth: 32
            onAccepted: view.signIn.submit()

            Item {
                objectName: "passwordEye"
                anchors.fill: parent

                Accessible.role: Accessible.Button
                Accessible.name: view.signIn.passwordVisible ? "Ocultar contraseña" : "Mostrar contraseña"
                Accessible.onPressAction: view.signIn.passwordVisible = !view.signIn.passwordVisible

                Icon {
                    anchors.centerIn: parent
                    name: view.signIn.passwordVisible ? "eye-off" : "eye"
                    color: Theme.mutedText
                }
                TapHandler {
                    onTapped: view.signIn.passwordVisible = !view.signIn.passwordVisible
                }
            }
        }
        CheckMark {
            objectName: "rememberMe"
            text: "Recuérdame"
            checked: view.signIn.remember
            onToggled: checked => view.signIn.remember = checked
        }
        Text {
            id: errorText

            objectName: "signInError"
            width: parent.width
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
            visible: text !== ""
            wrapMode: Text.WordWrap
            text: view.signIn.error
            color: Theme.error
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }
        PillButton {
            objectName: "submitSignIn"
            fixedWidth: parent.width
            kind: "outline"
            text: view.signIn.submitText
            enabled: view.signIn.canSubmit
            onClicked: view.signIn.submit()
        }
        LinkText {
            objectName: "resetLink"
            anchors.horizontalCenter: parent.horizontalCenter
            text: view.signIn.resetSending ? "Enviando…" : "¿Has olvidado tu contraseña?"
            enabled: !view.signIn.resetSending
            color: enabled ? Theme.mutedText : Theme.divider
            onClicked: view.signIn.sendReset()
        }
        Text {
            id: noticeText

            objectName: "resetNotice"
            width: parent.width
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
            visible: text !== ""
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: view.signIn.resetNotice
            color: view.signIn.resetOk ? Theme.success : Theme.mutedText
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }
    }

    Row {
        objectName: "signupFooter"
        visible: !view.compact
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        spacing: 10

        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "¿Aún no usas Tolvin?"
            color: Theme.mutedText
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }
        PillButton {
            objectName: "startSignup"
            anchors.verticalCenter: parent.verticalCenter
            kind: "outline"
            implicitHeight: 34
            text: "Crea tu escuela gratis"
            onClicked: view.signupRequested()
        }
    }
}
