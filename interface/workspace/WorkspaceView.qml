import QtQuick
import Tolvin.Ui
import Tolvin.Session
import Tolvin.Workspace

// A ready school: the agent sidebar on the left, the open channel on the right, and over them the
// teammate menu, the support picker and the update notice.
Rectangle {
    id: view

    required property WorkspaceController workspace
    readonly property bool windowActive: Window.active

    objectName: "workspaceView"
    color: Theme.background

    onWindowActiveChanged: view.workspace.setWindowActive(view.windowActive)
    Component.onCompleted: view.workspace.setWindowActive(view.windowActive)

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

    // The conversation of the open channel arrives with the turns; until then, who it is with.
    Column {
        objectName: "channelHeader"
        anchors.left: sidebar.right
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12

        AgentAvatar {
            anchors.horizontalCenter: parent.horizontalCenter
            color: view.workspace.activeKey === "general" ? "neutral" : view.workspace.activeColor
            seed: view.workspace.activeKey === "general" ? "tolvin-general" : view.workspace.activeKey
            size: 56
        }
        Text {
            objectName: "channelName"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: view.workspace.activeName
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: 18
            font.weight: Font.DemiBold
        }
    }

    Loader {
        anchors.fill: parent
        active: view.workspace.menuTeammateId !== ""
        sourceComponent: TeammateMenu {
            workspace: RootController.workspace
        }
    }

    Loader {
        objectName: "pickerDialog"
        anchors.fill: parent
        active: view.workspace.pickerOpen
        sourceComponent: ImpersonationPickerDialog {
            picker: RootController.picker
            onClosed: RootController.workspace.closeDialog("picker")
        }
    }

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
