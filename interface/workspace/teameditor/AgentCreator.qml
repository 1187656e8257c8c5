import QtQuick
import Tolvin.Ui
import Tolvin.TeamEditor

// The agent creator, over the whole window: a preview of the new agent, its colour and name, the
// create button, and the templates to start from.
Rectangle {
    id: creator

    required property AgentCreatorController controller
    readonly property string shownColour: creator.controller.previewColor

    signal closed

    objectName: "agentCreator"
    color: Theme.background
    focus: true

    Accessible.role: Accessible.Dialog
    Accessible.name: "Nuevo agente"

    Keys.onEscapePressed: creator.closed()

    // Escape closes it wherever the focus is, even where a closing menu left it.
    Shortcut {
        sequences: ["Escape"]
        onActivated: creator.closed()
    }
    Component.onCompleted: nameBox.focusInput()

    // The preview pops again at every colour chosen.
    onShownColourChanged: {
        preview.pop = false;
        preview.pop = true;
    }

    // Swallows what falls on the creator, so nothing under it reacts.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: wheel => wheel.accepted = true
    }

    Item {
        id: strip

        anchors.left: parent.left
        anchors.right: parent.right
        height: 36

        IconButton {
            objectName: "creatorClose"
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            width: 28
            height: 28
            icon: "close"
            tip: "Cerrar"
            onClicked: creator.closed()
        }
    }

    Flickable {
        anchors.top: strip.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        contentHeight: column.implicitHeight + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column

            width: Math.min(parent.width - 48, 720)
            x: (parent.width - column.width) / 2
            spacing: 18

            AgentAvatar {
                id: preview

                anchors.horizontalCenter: parent.horizontalCenter
                width: 110
                height: 110
                size: 110
                pop: true
                color: creator.controller.previewColor
                seed: creator.controller.previewSeed
                Accessible.ignored: true
            }
            ColourSwatches {
                anchors.horizontalCenter: parent.horizontalCenter
                chosen: creator.controller.chosenColor
                onPicked: name => creator.controller.chooseColor(name)
            }
            TextBox {
                id: nameBox

                objectName: "creatorName"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(parent.width, 360)
                label: "Nombre"
                placeholder: creator.controller.placeholder
                text: creator.controller.name
                input.maximumLength: 40
                onTextChanged: creator.controller.name = nameBox.text
                onAccepted: creator.controller.create()
                onEscaped: creator.closed()
            }
            PillButton {
                objectName: "createButton"
                anchors.horizontalCenter: parent.horizontalCenter
                text: creator.controller.creating ? "Creando…" : "Crear agente"
                enabled: creator.controller.canCreate && !creator.controller.creating
                onClicked: creator.controller.create()
            }
            Text {
                objectName: "creatorHint"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(parent.width, 420)
                visible: text !== ""
                text: creator.controller.hint
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: Theme.mutedText
                font.family: Theme.fontFamily
                font.pixelSize: 13
            }
            Text {
                objectName: "creatorError"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: text !== ""
                text: creator.controller.error
                color: Theme.error
                font.family: Theme.fontFamily
                font.pixelSize: 13
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
            Text {
                visible: creator.controller.templates.length > 0
                text: "Sugerencias"
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: 15
                font.weight: Font.DemiBold
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            // As many cards a row as fit, each at least 13 rem wide.
            Flow {
                id: cards

                readonly property int columns: Math.max(1, Math.floor((cards.width + cards.spacing) / (208 + cards.spacing)))
                readonly property real cardWidth: (cards.width - cards.spacing * (cards.columns - 1)) / cards.columns

                width: parent.width
                spacing: 12

                // qmllint disable unqualified
                Repeater {
                    model: creator.controller.templates

                    Rectangle {
                        id: card

                        required property var modelData
                        readonly property bool chosen: creator.controller.chosenSlug === card.modelData.slug

                        objectName: "template-" + card.modelData.slug
                        width: cards.cardWidth
                        height: cardRow.implicitHeight + 24
                        radius: 12
                        color: card.chosen ? Theme.tableHeader : Theme.surface
                        border.width: card.chosen ? 2 : 1
                        border.color: card.chosen ? Theme.text : Theme.divider
                        activeFocusOnTab: true

                        Accessible.role: Accessible.RadioButton
                        Accessible.name: card.modelData.name + ": " + (card.modelData.tagline ?? "")
                        Accessible.checkable: true
                        Accessible.checked: card.chosen
                        Accessible.onPressAction: creator.controller.chooseTemplate(card.modelData.slug)
                        Keys.onSpacePressed: creator.controller.chooseTemplate(card.modelData.slug)
                        Keys.onReturnPressed: creator.controller.chooseTemplate(card.modelData.slug)

                        FocusRing {
                            anchors.fill: parent
                            radius: 12
                            visible: card.activeFocus
                        }
                        Row {
                            id: cardRow

                            x: 12
                            y: 12
                            width: parent.width - 24
                            spacing: 10

                            AgentAvatar {
                                width: 28
                                height: 28
                                size: 28
                                color: card.modelData.color ?? "neutral"
                                seed: card.modelData.slug
                                Accessible.ignored: true
                            }
                            Column {
                                width: parent.width - 38
                                spacing: 2

                                Text {
                                    width: parent.width
                                    text: card.modelData.name
                                    elide: Text.ElideRight
                                    color: Theme.text
                                    font.family: Theme.fontFamily
                                    font.pixelSize: 14
                                    font.weight: Font.DemiBold
                                }
                                Text {
                                    width: parent.width
                                    text: card.modelData.tagline ?? ""
                                    wrapMode: Text.Wrap
                                    color: Theme.mutedText
                                    font.family: Theme.fontFamily
                                    font.pixelSize: 12
                                }
                            }
                        }
                        TapHandler {
                            onTapped: creator.controller.chooseTemplate(card.modelData.slug)
                        }
                    }
                }
                // qmllint enable unqualified
            }
        }
    }
}
