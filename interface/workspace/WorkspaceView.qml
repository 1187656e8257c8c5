import QtQuick
import Tolvin.Ui
import Tolvin.Session
import Tolvin.Conversation
import Tolvin.Sidebar
import Tolvin.TeamEditor
import Tolvin.Routines
import Tolvin.Preferences
import Tolvin.Setup
import Tolvin.Workspace

// A ready school: the agent sidebar on the left, the open channel on the right, and over them the
// teammate menu, the support picker and the update notice. The dialogs' open state is theirs.
Rectangle {
    id: view

    required property WorkspaceController workspace
    required property ImpersonationPicker picker
    readonly property bool windowActive: Window.active
    // The teammate menu's subject and where it was asked for; none while closed.
    property var menuRequest: null
    property bool pickerOpen: false
    // A dialog or panel lies over the workspace. What is under it takes no clicks then: a pointer
    // handler under a layer that accepts a click would still see it.
    readonly property bool covered: view.workspace.creator !== null || view.workspace.editor !== null
                                    || view.workspace.routines !== null || view.workspace.settings !== null
                                    || view.workspace.search !== null || view.workspace.setup !== null
                                    || view.workspace.importer !== null || view.pickerOpen

    objectName: "workspaceView"
    color: Theme.background

    Binding {
        target: view.workspace
        property: "windowActive"
        value: view.windowActive
    }

    Shortcut {
        sequences: ["Ctrl+K"]
        onActivated: view.workspace.requestDialog(WorkspaceController.Search)
    }

    Connections {
        target: view.workspace
        function onDialogRequested(dialog: int, argument: string) {
            if (dialog === WorkspaceController.Picker)
                view.pickerOpen = true;
        }
    }

    AgentSidebar {
        id: sidebar

        width: 300
        height: parent.height
        enabled: !view.covered
        teamList: view.workspace.teamList
        favourites: view.workspace.favourites
        schoolName: view.workspace.schoolName
        impersonating: view.workspace.impersonating
        hasCredits: view.workspace.hasCredits
        creditsText: view.workspace.creditsText
        creditsTooltip: view.workspace.creditsTooltip
        setupMissing: view.workspace.setupMissing
        onChannelSelected: key => view.workspace.selectChannel(key)
        onMenuRequested: (teammateId, pinned, at) => view.menuRequest = {
            teammateId: teammateId,
            pinned: pinned,
            at: at
        }
        onStripDropped: (dragValue, position) => view.workspace.dropOnStrip(dragValue, position)
        onListDropped: dragValue => view.workspace.dropOnList(dragValue)
        onCreatorRequested: view.workspace.requestDialog(WorkspaceController.Creator)
        onEditorRequested: teammateId => view.workspace.requestDialog(WorkspaceController.Editor, teammateId)
        onSearchRequested: view.workspace.requestDialog(WorkspaceController.Search)
        onSetupRequested: view.workspace.requestDialog(WorkspaceController.Setup)
        onSettingsRequested: section => view.workspace.requestDialog(WorkspaceController.Settings, section)
        onPickerRequested: view.workspace.requestDialog(WorkspaceController.Picker)
        onStopImpersonatingRequested: view.workspace.stopImpersonating()
        onSignOutRequested: view.workspace.signOut()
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
        enabled: !view.covered
        active: view.workspace.conversation !== null
        sourceComponent: ConversationView {
            conversation: view.workspace.conversation
            covered: view.covered
            onRoutinesRequested: view.workspace.requestDialog(WorkspaceController.Routines)
            onNewConversationRequested: view.workspace.newConversation(view.workspace.activeKey)
            onEditorRequested: teammateId => view.workspace.requestDialog(WorkspaceController.Editor, teammateId)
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

    // While the backend does not answer: what is shown stays, and this says why nothing changes.
    Rectangle {
        objectName: "offlineLine"
        visible: view.workspace.offline
        anchors.horizontalCenter: conversationArea.horizontalCenter
        anchors.top: conversationArea.top
        anchors.topMargin: 70
        width: offlineText.implicitWidth + 28
        height: 28
        radius: 14
        color: Theme.surface
        border.width: 1
        border.color: Theme.divider

        Accessible.role: Accessible.AlertMessage
        Accessible.name: offlineText.text

        Text {
            id: offlineText

            anchors.centerIn: parent
            text: "Sin conexión · reintentando…"
            color: Theme.mutedText
            font.family: Theme.fontFamily
            font.pixelSize: 12
        }
    }

    Loader {
        anchors.fill: parent
        active: view.menuRequest !== null
        sourceComponent: TeammateMenu {
            teammateId: view.menuRequest.teammateId
            pinned: view.menuRequest.pinned
            at: view.menuRequest.at
            onClosed: view.menuRequest = null
            onPinToggled: teammateId => view.workspace.togglePin(teammateId)
            onNewConversationRequested: teammateId => view.workspace.newConversation(teammateId)
            onEditorRequested: teammateId => view.workspace.requestDialog(WorkspaceController.Editor, teammateId)
            onDuplicateRequested: teammateId => view.workspace.duplicate(teammateId)
            onDeactivateRequested: teammateId => view.workspace.deactivate(teammateId)
        }
    }

    Loader {
        objectName: "creatorDialog"
        anchors.fill: parent
        active: view.workspace.creator !== null
        sourceComponent: AgentCreator {
            controller: view.workspace.creator
            onClosed: view.workspace.closeCreator()
        }
    }
    Loader {
        objectName: "editorDialog"
        anchors.fill: parent
        active: view.workspace.editor !== null
        sourceComponent: AgentEditor {
            controller: view.workspace.editor
            onClosed: view.workspace.closeEditor()
        }
    }

    Loader {
        objectName: "routinesDialog"
        anchors.fill: parent
        active: view.workspace.routines !== null
        sourceComponent: RoutinesPanel {
            controller: view.workspace.routines
            onClosed: view.workspace.closeRoutines()
        }
    }

    Loader {
        objectName: "settingsLoader"
        anchors.fill: parent
        active: view.workspace.settings !== null
        sourceComponent: SettingsDialog {
            controller: view.workspace.settings
        }
    }

    Loader {
        objectName: "searchLoader"
        anchors.fill: parent
        active: view.workspace.search !== null
        sourceComponent: SearchPalette {
            model: view.workspace.search
        }
    }

    Loader {
        objectName: "setupLoader"
        anchors.fill: parent
        active: view.workspace.setup !== null
        sourceComponent: SetupPanel {
            checklist: view.workspace.setup
            covered: view.workspace.importer !== null
            onClosed: view.workspace.closeSetup()
        }
    }
    Loader {
        objectName: "importLoader"
        anchors.fill: parent
        active: view.workspace.importer !== null
        sourceComponent: ImportDialog {
            importer: view.workspace.importer
            onClosed: view.workspace.closeImport()
        }
    }

    Loader {
        objectName: "pickerDialog"
        anchors.fill: parent
        active: view.pickerOpen
        sourceComponent: ImpersonationPickerDialog {
            picker: view.picker
            onClosed: view.pickerOpen = false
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
                objectName: "updateToastText"
                anchors.verticalCenter: parent.verticalCenter
                text: view.workspace.updateNotice
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: 13
            }
            PillButton {
                objectName: "updateToastButton"
                anchors.verticalCenter: parent.verticalCenter
                implicitHeight: 32
                text: view.workspace.updateBySystem ? "Entendido" : "Reiniciar"
                onClicked: view.workspace.updateBySystem ? view.workspace.dismissUpdate() : view.workspace.relaunch()
            }
        }
    }
}
