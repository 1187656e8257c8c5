import QtQuick
import Tolvin.Ui
import Tolvin.Session

// The support administrator without a school of their own: find the school to act as.
Rectangle {
    id: view

    required property ImpersonationPicker picker

    signal signOutRequested

    color: Theme.background

    Column {
        anchors.centerIn: parent
        width: Math.min(576, parent.width - 48)
        spacing: 14

        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Soporte Tolvin"
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: 24
            font.weight: Font.Bold
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: "Elige la escuela a suplantar — sus agentes, sus datos, 30 minutos renovables."
            color: Theme.mutedText
            font.family: Theme.fontFamily
            font.pixelSize: 14
        }
        ImpersonationPickerPanel {
            id: panel

            objectName: "supportPanel"
            width: parent.width
            height: Math.min(view.height * 0.6, panel.naturalHeight)
            picker: view.picker
        }
        LinkText {
            objectName: "supportSignOut"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Cambiar de cuenta"
            color: Theme.mutedText
            onClicked: view.signOutRequested()
        }
    }
}
