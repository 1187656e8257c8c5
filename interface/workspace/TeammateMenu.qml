import QtQuick
import Tolvin.Ui
import Tolvin.Workspace

// The actions on one teammate, at the pointer; a click anywhere else closes it.
Item {
    id: layer

    required property WorkspaceController workspace

    objectName: "teammateMenuLayer"

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: layer.workspace.closeMenu()
    }

    Rectangle {
        objectName: "teammateMenu"
        x: layer.workspace.menuPosition.x
        y: layer.workspace.menuPosition.y
        width: 224
        height: entries.implicitHeight + 12
        radius: 12
        color: Theme.surface
        border.width: 1
        border.color: Theme.divider

        // Clicks inside do not reach the closing layer.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton | Qt.RightButton
        }

        Column {
            id: entries

            anchors.fill: parent
            anchors.margins: 6

            MenuEntry {
                objectName: "menuPin"
                text: layer.workspace.menuPinText
                onClicked: layer.workspace.menuAction("pin")
            }
            MenuEntry {
                objectName: "menuNew"
                text: "Nueva conversación"
                onClicked: layer.workspace.menuAction("new")
            }
            MenuSeparator {}
            MenuEntry {
                objectName: "menuEdit"
                text: "Editar agente"
                onClicked: layer.workspace.menuAction("edit")
            }
            MenuEntry {
                objectName: "menuDuplicate"
                text: "Duplicar"
                onClicked: layer.workspace.menuAction("duplicate")
            }
            MenuSeparator {}
            MenuEntry {
                objectName: "menuDeactivate"
                danger: true
                text: layer.workspace.menuConfirming ? "¿Seguro? Desactivar" : "Desactivar"
                onClicked: layer.workspace.menuAction("deactivate")
            }
        }
    }

    component MenuSeparator: Rectangle {
        width: 212
        height: 9
        color: "transparent"

        Rectangle {
            anchors.centerIn: parent
            width: parent.width - 8
            height: 1
            color: Theme.divider
        }
    }

}
