import QtQuick
import Tolvin.Ui
import Tolvin.TeamEditor

// The agent editor: a panel along the window's right edge over a dimming layer. The layer, the
// close button and Escape close it without saving.
Item {
    id: editor

    required property AgentEditorController controller
    readonly property string shownColour: editor.controller.color

    signal closed

    objectName: "agentEditor"
    focus: true

    Keys.onEscapePressed: editor.closed()

    // Escape closes it wherever the focus is, even where a closing menu left it.
    Shortcut {
        sequences: ["Escape"]
        onActivated: editor.closed()
    }
    Component.onCompleted: nameBox.focusInput()
    // The avatar pops again at every colour chosen.
    onShownColourChanged: {
        avatar.pop = false;
        avatar.pop = true;
    }

    Rectangle {
        objectName: "editorLayer"
        anchors.fill: parent
        color: Theme.backdrop

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            onClicked: editor.closed()
            onWheel: wheel => wheel.accepted = true
        }
    }

    Rectangle {
        id: panel

        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: 380
        color: Theme.surface
        border.width: 1
        border.color: Theme.divider

        Accessible.role: Accessible.Dialog
        Accessible.name: "Editar " + editor.controller.shownName

        // Clicks on the panel stay on it.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            onWheel: wheel => wheel.accepted = true
        }

        Flickable {
            anchors.fill: parent
            contentHeight: fields.implicitHeight + 40
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: fields

                x: 20
                y: 20
                width: panel.width - 40
                spacing: 16

                Row {
                    width: parent.width
                    spacing: 12

                    AgentAvatar {
                        id: avatar

                        anchors.verticalCenter: parent.verticalCenter
                        width: 32
                        height: 32
                        size: 32
                        pop: true
                        golden: editor.controller.directChannel
                        color: editor.controller.color === "" ? "neutral" : editor.controller.color
                        seed: editor.controller.seed
                        Accessible.ignored: true
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 32 - 28 - 24
                        text: editor.controller.shownName
                        elide: Text.ElideRight
                        color: Theme.text
                        font.family: Theme.fontFamily
                        font.pixelSize: 16
                        font.weight: Font.DemiBold
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    IconButton {
                        objectName: "editorClose"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 28
                        height: 28
                        icon: "close"
                        tip: "Cerrar"
                        onClicked: editor.closed()
                    }
                }

                TextBox {
                    id: nameBox

                    objectName: "editorName"
                    width: parent.width
                    label: "Nombre"
                    text: editor.controller.name
                    input.maximumLength: 40
                    onTextChanged: editor.controller.name = nameBox.text
                    onEscaped: editor.closed()
                }

                Text {
                    objectName: "goldNote"
                    visible: editor.controller.directChannel
                    width: parent.width
                    text: "Este agente viste el oro del canal directo — no lleva color."
                    wrapMode: Text.Wrap
                    color: Theme.mutedText
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                }
                Column {
                    visible: !editor.controller.directChannel
                    spacing: 8

                    Text {
                        text: "Color"
                        color: Theme.text
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                    }
                    ColourSwatches {
                        objectName: "editorSwatches"
                        chosen: editor.controller.color
                        onPicked: name => editor.controller.color = name
                    }
                }

                Column {
                    width: parent.width
                    spacing: 6

                    Text {
                        text: "Cometido"
                        color: Theme.text
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                    }
                    // Four rows, not resizable.
                    Rectangle {
                        width: parent.width
                        height: 4 * 19 + 20
                        radius: 10
                        color: Theme.background
                        border.width: remit.activeFocus ? 2 : 1
                        border.color: remit.activeFocus ? Theme.text : Theme.divider
                        clip: true

                        TextEdit {
                            id: remit

                            objectName: "editorRemit"
                            x: 10
                            y: 10
                            width: parent.width - 20
                            height: parent.height - 20
                            text: editor.controller.remit
                            wrapMode: TextEdit.Wrap
                            activeFocusOnTab: true
                            selectByMouse: true
                            color: Theme.text
                            selectionColor: Theme.link
                            font.family: Theme.fontFamily
                            font.pixelSize: 14
                            Accessible.role: Accessible.EditableText
                            Accessible.name: "Cometido"
                            Accessible.description: "De qué se encarga este agente"
                            onTextChanged: editor.controller.remit = remit.text
                            Keys.onEscapePressed: editor.closed()

                            Text {
                                visible: remit.text === ""
                                text: "De qué se encarga este agente"
                                color: Theme.mutedText
                                font: remit.font
                                Accessible.ignored: true
                            }
                        }
                    }
                }

                Item {
                    width: parent.width
                    height: notices.implicitHeight

                    Column {
                        id: notices

                        width: parent.width - 56
                        spacing: 2

                        Text {
                            text: "Notificaciones"
                            color: Theme.text
                            font.family: Theme.fontFamily
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                        }
                        Text {
                            objectName: "notificationsNote"
                            width: parent.width
                            text: editor.controller.notificationsNote
                            wrapMode: Text.Wrap
                            color: Theme.mutedText
                            font.family: Theme.fontFamily
                            font.pixelSize: 12
                        }
                    }
                    // The switch: on while this agent's notices are not muted.
                    ToggleSwitch {
                        objectName: "notificationsSwitch"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        enabled: editor.controller.notificationsOn
                        checked: editor.controller.notifies
                        label: "Notificaciones"
                        onToggled: editor.controller.notifies = !editor.controller.notifies
                    }
                }

                Text {
                    objectName: "editorError"
                    visible: text !== ""
                    width: parent.width
                    text: editor.controller.error
                    wrapMode: Text.Wrap
                    color: Theme.error
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }
                PillButton {
                    objectName: "saveButton"
                    width: parent.width
                    text: editor.controller.saving ? "Guardando…" : "Guardar"
                    enabled: editor.controller.canSave
                    onClicked: editor.controller.save()
                }
                Rectangle {
                    width: parent.width
                    height: 1
                    color: Theme.divider
                }
                // A red text button; the first press asks, the second deactivates.
                Text {
                    id: deactivate

                    objectName: "deactivateButton"
                    text: editor.controller.deactivateLabel
                    enabled: !editor.controller.saving
                    opacity: deactivate.enabled ? 1 : 0.45
                    color: Theme.error
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    activeFocusOnTab: deactivate.enabled

                    Accessible.role: Accessible.Button
                    Accessible.name: deactivate.text
                    Accessible.onPressAction: if (deactivate.enabled)
                        editor.controller.deactivate()
                    Keys.onSpacePressed: editor.controller.deactivate()
                    Keys.onReturnPressed: editor.controller.deactivate()

                    FocusRing {
                        anchors.fill: parent
                        anchors.margins: -4
                        radius: 6
                        visible: deactivate.activeFocus
                    }
                    TapHandler {
                        onTapped: editor.controller.deactivate()
                    }
                }
            }
        }
    }
}
