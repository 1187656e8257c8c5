import QtQuick
import Tolvin.Ui
import Tolvin.Session

// The code sign-in: a QR code and a short code to approve on a device that is already signed in.
Rectangle {
    id: view

    required property CodeSignIn signIn

    signal back
    signal openRequested(string address)

    color: Theme.pairingBackground

    Component.onCompleted: view.signIn.begin()
    Component.onDestruction: view.signIn.leave()

    Row {
        objectName: "codeBack"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.leftMargin: 20
        anchors.topMargin: 44
        spacing: 6

        Accessible.role: Accessible.Button
        Accessible.name: "Volver"
        Accessible.onPressAction: view.back()

        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: "arrow-left"
            color: Theme.pairingText
            size: 16
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Volver"
            color: Theme.pairingText
            font.family: Theme.fontFamily
            font.pixelSize: 14
        }
        TapHandler {
            onTapped: view.back()
        }
    }

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 360)
        spacing: 18

        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Conectar con Tolvin"
            color: Theme.pairingText
            font.family: Theme.fontFamily
            font.pixelSize: 24
            font.weight: Font.Bold
        }
        Text {
            width: parent.width
            visible: view.height > 560
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: "Escanea el código con el móvil o ábrelo en tu navegador: entrarás con la sesión que ya tienes."
            color: Theme.pairingMuted
            font.family: Theme.fontFamily
            font.pixelSize: 14
        }
        Rectangle {
            objectName: "codeSquare"
            anchors.horizontalCenter: parent.horizontalCenter
            width: view.height <= 640 ? 168 : 232
            height: width
            radius: 20
            color: Theme.pairingText

            Image {
                objectName: "codeQr"
                anchors.fill: parent
                anchors.margins: 14
                visible: view.signIn.showsQr
                source: view.signIn.showsQr ? view.signIn.qrDataUrl : ""
                fillMode: Image.PreserveAspectFit
                smooth: false
                Accessible.role: Accessible.Graphic
                Accessible.name: "Código para conectar"
            }
            Text {
                objectName: "codeSquareText"
                anchors.centerIn: parent
                width: parent.width - 24
                visible: !view.signIn.showsQr
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: view.signIn.squareText !== "" ? view.signIn.squareText : "Pidiendo código…"
                color: Theme.pairingFaint
                font.family: Theme.fontFamily
                font.pixelSize: 14
            }
        }
        Text {
            objectName: "codeBelow"
            width: parent.width
            visible: text !== ""
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: view.signIn.belowText
            color: view.signIn.error !== "" ? Theme.pairingError : Theme.pairingText
            font.family: Theme.fontFamily
            font.pixelSize: view.signIn.error !== "" ? 14 : 30
            font.weight: view.signIn.error !== "" ? Font.Normal : Font.Bold
            font.letterSpacing: view.signIn.error !== "" ? 0 : 8
        }
        PillButton {
            objectName: "codeButton"
            anchors.horizontalCenter: parent.horizontalCenter
            kind: "light"
            text: view.signIn.buttonText
            icon: view.signIn.buttonAsksAgain ? "refresh" : "external"
            enabled: view.signIn.buttonEnabled
            onClicked: {
                if (view.signIn.buttonAsksAgain)
                    view.signIn.begin();
                else
                    view.openRequested(view.signIn.approveUrl);
            }
        }
    }
}
