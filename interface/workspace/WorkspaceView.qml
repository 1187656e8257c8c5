import QtQuick
import Tolvin.Ui
import Tolvin.Session
import Tolvin.Conversation
import Tolvin.Workspace

// A ready school: the agent sidebar on the left, the open channel on the right, and over them the
// teammate menu, the support picker and the update notice.
Rectangle {
    id: view

    required property WorkspaceController workspace
    required property ImpersonationPicker picker
    readonly property bool windowActive: Window.active

    objectName: "workspaceView"
    color: Theme.background

    Binding {
        target: view.workspace
        property: "windowActive"
        value: view.windowActive
    }

    Shortcut {
        sequences: ["Ctrl+K"]
        onActivated: view.workspace.openSearch()
    }

    AgentSidebar {
        id: sidebar

        width: 300
        height: parent.height
        workspace: view.workspace
    }

    // The loaded views below read this view's properties; Qt 6.4's Loader cannot make components
    // bound to their file, so these reads are left unqualified.
    // qmllint disable unqualified

    // A fresh conversation view for every channel selected.
    Loader {
        id: conversationArea

        anchors.left: sidebar.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        active: view.workspace.conversation !== null
        sourceComponent: ConversationView {
            conversation: view.workspace.conversation
            onRoutinesRequested: view.workspace.openRoutines()
            onNewConversationRequested: view.workspace.newConversation(view.workspace.activeKey)
            onSignOutRequested: view.workspace.signOut()
        }
    }
    Connections {
        target: view.workspace
        function onConversationChanged() {
            conversationArea.active = false;
            conversationArea.active = Qt.binding(() => view.workspace.conversation !== null);
        }
    }

    Loader {
        anchors.fill: parent
        active: view.workspace.menuTeammateId !== ""
        sourceComponent: TeammateMenu {
            workspace: view.workspace
        }
    }

    Loader {
        objectName: "pickerDialog"
        anchors.fill: parent
        active: view.workspace.pickerOpen
        sourceComponent: ImpersonationPickerDialog {
            picker: view.picker
            onClosed: view.workspace.closeDialog("picker")
        }
    }
    // qmllint enable unqualified

    Rectangle {
        objectName: "updateToast"
        visible: view.workspace.updateVersion !== ""
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20
        width: toastRow.implicitWidth + 28
        height: 52
        radius: 14
        color: Theme.surface
        border.width: 1
        border.color: Theme.divider

        Row {
            id: toastRow

            anchors.centerIn: parent
            spacing: 14

            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Versión " + view.workspace.updateVersion + " lista"
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: 13
            }
            PillButton {
                anchors.verticalCenter: parent.verticalCenter
                implicitHeight: 32
                text: "Reiniciar"
                onClicked: view.workspace.relaunch()
            }
        }
    }
}
