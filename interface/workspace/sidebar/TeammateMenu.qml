import QtQuick
import Tolvin.Ui

// The actions on one teammate, at the pointer and kept inside the layer; a click anywhere else
// closes it. "Desactivar" asks once before it acts. Every action closes the menu.
Item {
    id: layer

    required property string teammateId
    required property bool pinned
    // Where it was asked for, in the layer's coordinates.
    required property point at
    property bool confirming: false

    signal closed
    signal pinToggled(string teammateId)
    signal newConversationRequested(string teammateId)
    signal editorRequested(string teammateId)
    signal duplicateRequested(string teammateId)
    signal deactivateRequested(string teammateId)

    objectName: "teammateMenuLayer"

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: layer.closed()
    }

    Rectangle {
        id: menu

        objectName: "teammateMenu"
        Accessible.role: Accessible.PopupMenu
        Accessible.name: "Acciones del agente"
        x: Math.max(0, Math.min(layer.at.x, layer.width - menu.width - 12))
        y: Math.max(0, Math.min(layer.at.y, layer.height - menu.height - 12))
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
                text: layer.pinned ? "Quitar de favoritos" : "Fijar en favoritos"
                onClicked: {
                    layer.pinToggled(layer.teammateId);
                    layer.closed();
                }
            }
            MenuEntry {
                objectName: "menuNew"
                text: "Nueva conversación"
                onClicked: {
                    layer.newConversationRequested(layer.teammateId);
                    layer.closed();
                }
            }
            MenuSeparator {}
            MenuEntry {
                objectName: "menuEdit"
                text: "Editar agente"
                onClicked: {
                    layer.editorRequested(layer.teammateId);
                    layer.closed();
                }
            }
            MenuEntry {
                objectName: "menuDuplicate"
                text: "Duplicar"
                onClicked: {
                    layer.duplicateRequested(layer.teammateId);
                    layer.closed();
                }
            }
            MenuSeparator {}
            MenuEntry {
                objectName: "menuDeactivate"
                danger: true
                text: layer.confirming ? "¿Seguro? Desactivar" : "Desactivar"
                onClicked: {
                    if (!layer.confirming) {
                        layer.confirming = true;
                        return;
                    }
                    layer.deactivateRequested(layer.teammateId);
                    layer.closed();
                }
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
