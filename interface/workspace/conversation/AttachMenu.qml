import QtQuick
import QtQuick.Controls.Basic
import Tolvin.Ui
import Tolvin.Conversation

// The "+" menu: files, then the connectors to invoke. Not a bound file: Qt 6.4 cannot make a
// popup's repeated entries from bound components.
Popup {
    id: attachMenu

    required property ComposerController composer

    signal filesRequested
    signal connectorPicked(string name)

    objectName: "attachMenu"
    width: 260
    padding: 6
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
    background: Rectangle {
        radius: 12
        color: Theme.surface
        border.width: 1
        border.color: Theme.divider
    }

    // Sized from the menu's fixed width, not from its available width, which the popup lays out
    // again as the column changes.
    Column {
        width: 260 - 2 * 6
        spacing: 2

        MenuEntry {
            objectName: "attachFilesEntry"
            width: parent.width
            text: "Adjuntar archivos"
            onClicked: {
                attachMenu.close();
                attachMenu.filesRequested();
            }

            Icon {
                anchors.centerIn: parent
                name: "paperclip"
                size: 15
                color: Theme.text
            }
        }
        Rectangle {
            visible: attachMenu.composer.connectors.length > 0
            width: parent.width
            height: 1
            color: Theme.divider
        }
        Text {
            visible: attachMenu.composer.connectors.length > 0
            leftPadding: 10
            topPadding: 4
            bottomPadding: 2
            text: "Invocar conector"
            color: Theme.mutedText
            font.family: Theme.fontFamily
            font.pixelSize: 11
            font.weight: Font.DemiBold
        }
        Repeater {
            model: attachMenu.composer.connectors

            delegate: MenuEntry {
                id: connectorEntry

                required property var modelData

                objectName: "connector-" + connectorEntry.modelData.name
                width: parent ? parent.width : 0
                text: connectorEntry.modelData.name
                hint: connectorEntry.modelData.hint
                enabled: connectorEntry.modelData.enabled
                // qmllint disable unqualified
                onClicked: attachMenu.connectorPicked(connectorEntry.modelData.name)
                // qmllint enable unqualified

                Rectangle {
                    anchors.centerIn: parent
                    width: 18
                    height: 18
                    radius: 4
                    color: connectorEntry.modelData.color

                    Text {
                        anchors.centerIn: parent
                        text: connectorEntry.modelData.name.charAt(0).toUpperCase()
                        color: Theme.onColor
                        font.family: Theme.fontFamily
                        font.pixelSize: 10
                        font.weight: Font.Bold
                    }
                }
            }
        }
    }
}
