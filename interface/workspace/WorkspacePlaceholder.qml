import QtQuick
import Tolvin.Ui
import Tolvin.Session

// The workspace of a ready school while its agents are not drawn yet: the school, the session's
// actions, and an empty conversation area.
Rectangle {
    id: view

    signal signOutRequested
    signal stopImpersonatingRequested
    signal pickerRequested

    color: Theme.background

    Rectangle {
        id: sidebar

        objectName: "workspaceSidebar"
        width: 300
        height: parent.height
        color: Theme.surface

        Rectangle {
            anchors.right: parent.right
            width: 1
            height: parent.height
            color: Theme.divider
        }

        Column {
            anchors.fill: parent
            anchors.margins: 20
            anchors.topMargin: 52
            spacing: 12

            Text {
                objectName: "workspaceSchool"
                width: parent.width
                elide: Text.ElideRight
                text: SessionStore.schoolName !== "" ? SessionStore.schoolName : "Tu escuela"
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: 17
                font.weight: Font.Bold
            }
            Text {
                width: parent.width
                visible: SessionStore.impersonating
                text: "Suplantando · 30 minutos renovables"
                color: Theme.mutedText
                font.family: Theme.fontFamily
                font.pixelSize: 12
            }
            LinkText {
                objectName: "workspacePicker"
                visible: SessionStore.impersonating
                text: "Cambiar de escuela"
                onClicked: view.pickerRequested()
            }
            LinkText {
                objectName: "workspaceStopImpersonating"
                visible: SessionStore.impersonating
                text: "Dejar de suplantar"
                onClicked: view.stopImpersonatingRequested()
            }
            LinkText {
                objectName: "workspaceSignOut"
                text: "Cerrar sesión"
                onClicked: view.signOutRequested()
            }
        }
    }

    Column {
        anchors.left: sidebar.right
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12

        AgentAvatar {
            anchors.horizontalCenter: parent.horizontalCenter
            color: "neutral"
            seed: "tolvin"
            size: 56
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Zazur Avede"
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: 18
            font.weight: Font.DemiBold
        }
    }
}
