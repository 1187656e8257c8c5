import QtQuick
import Tolvin.Ui
import Tolvin.Routines

// The routines of one agent: a panel along the window's right edge over a light dimming layer,
// with the list, the create form, or one routine open. Escape closes the open routine first and
// then the panel.
Item {
    id: view

    required property RoutinesPanelController controller

    signal closed

    function dismiss() {
        if (view.controller.detail !== null) {
            view.controller.closeDetail();
            view.forceActiveFocus();
        } else {
            view.closed();
        }
    }

    objectName: "routinesPanel"
    focus: true

    Keys.onEscapePressed: view.dismiss()

    // Escape wherever the focus is; text fields take it before any shortcut, so they report it to
    // `dismiss` themselves.
    Shortcut {
        sequences: ["Escape"]
        onActivated: view.dismiss()
    }

    Rectangle {
        objectName: "routinesLayer"
        anchors.fill: parent
        color: Theme.lightBackdrop

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            onClicked: view.closed()
            onWheel: wheel => wheel.accepted = true
        }
    }

    Rectangle {
        id: panel

        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: 400
        color: Theme.surface
        border.width: 1
        border.color: Theme.divider

        Accessible.role: Accessible.Dialog
        Accessible.name: view.controller.title

        // Clicks on the panel stay on it.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
        }

        Flickable {
            id: scroller

            anchors.fill: parent
            contentHeight: content.implicitHeight + 40
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: content

                x: 20
                y: 20
                width: panel.width - 40
                spacing: 14

                Loader {
                    id: detailLoader

                    width: content.width
                    active: view.controller.detail !== null
                    visible: detailLoader.active
                    // qmllint disable unqualified
                    sourceComponent: RoutineDetail {
                        width: content.width
                        panel: view.controller
                        detail: view.controller.detail
                        onClosed: view.closed()
                        onEscaped: view.dismiss()
                    }
                    // qmllint enable unqualified
                    onLoaded: scroller.contentY = 0
                }

                Row {
                    visible: !detailLoader.active
                    width: content.width
                    spacing: 10

                    AgentAvatar {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 24
                        height: 24
                        size: 24
                        golden: view.controller.agentGolden
                        color: view.controller.agentColor === "" ? "neutral" : view.controller.agentColor
                        seed: view.controller.agentSeed
                        Accessible.ignored: true
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        width: content.width - 24 - 30 - 20
                        text: view.controller.title
                        elide: Text.ElideRight
                        color: Theme.text
                        font.family: Theme.fontFamily
                        font.pixelSize: 16
                        font.weight: Font.DemiBold
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    IconButton {
                        objectName: "routinesClose"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 30
                        height: 30
                        icon: "close"
                        tip: "Cerrar"
                        onClicked: view.closed()
                    }
                }

                Column {
                    visible: !detailLoader.active
                    width: content.width
                    spacing: 10

                    Text {
                        objectName: "routinesError"
                        visible: text !== ""
                        width: content.width
                        text: view.controller.error
                        wrapMode: Text.Wrap
                        color: Theme.error
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                        Accessible.role: Accessible.AlertMessage
                        Accessible.name: text
                    }
                    PillButton {
                        objectName: "newRoutineButton"
                        visible: !view.controller.formOpen
                        height: 36
                        kind: "outline"
                        text: "+ Nueva rutina"
                        onClicked: {
                            view.controller.openForm();
                            form.focusName();
                        }
                    }
                    RoutineForm {
                        id: form

                        visible: view.controller.formOpen
                        width: content.width
                        panel: view.controller
                        onEscaped: view.dismiss()
                    }
                    // qmllint disable unqualified
                    Repeater {
                        model: view.controller.loading ? 2 : 0

                        LoadingBlock {
                            width: content.width
                            height: 84
                        }
                    }
                    Text {
                        objectName: "routinesEmpty"
                        visible: !view.controller.loading && view.controller.routines.count === 0
                        width: content.width
                        text: "Las rutinas son tareas recurrentes que este agente ejecuta solo, según su programación."
                        wrapMode: Text.Wrap
                        color: Theme.mutedText
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    Repeater {
                        model: view.controller.routines

                        RoutineCard {
                            width: content.width
                            panel: view.controller
                        }
                    }
                    // qmllint enable unqualified
                }
            }
        }
    }
}
