import QtQuick
import Tolvin.Ui

// The three-step welcome shown once per computer, the first time a school is ready.
Rectangle {
    id: carousel

    property int step: 0

    // "Empezar" on the last step: the root view stores the flag and shows the workspace.
    signal finished

    objectName: "welcomeCarousel"
    color: Theme.background

    readonly property var figures: [
        [
            {
                name: "Cobros",
                caption: "Reclama recibos vencidos",
                color: "rose",
                seed: "onb-cobros",
                size: 56,
                offset: 28
            },
            {
                name: "Coach",
                caption: "Apoya a los entrenadores",
                color: "emerald",
                seed: "onb-coach",
                size: 70,
                offset: 0
            },
            {
                name: "Community manager",
                caption: "Carteles y redes sociales",
                color: "fuchsia",
                seed: "onb-community",
                size: 56,
                offset: 28
            }
        ],
        [
            {
                name: "Insignias",
                caption: "Celebra cada logro",
                color: "violet",
                seed: "onb-insignias",
                size: 52,
                offset: 0
            },
            {
                name: "CRM · Leads",
                caption: "Atiende a los interesados",
                color: "teal",
                seed: "onb-leads",
                size: 52,
                offset: 12
            }
        ]
    ]
    // One per step: whether it is the current one.
    readonly property var dots: [carousel.step === 0, carousel.step === 1, carousel.step === 2]
    readonly property var chips: [
        {
            name: "Instagram",
            available: true
        },
        {
            name: "Facebook",
            available: true
        },
        {
            name: "X",
            available: true
        },
        {
            name: "Google Calendar",
            available: true
        },
        {
            name: "Gmail",
            available: false
        },
        {
            name: "WhatsApp",
            available: false
        }
    ]

    DragStrip {
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
    }

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 560)
        spacing: 24

        // Step 0: the team's neutral face.
        Column {
            objectName: "welcomeStep0"
            visible: carousel.step === 0
            width: parent.width
            spacing: 12

            AgentAvatar {
                anchors.horizontalCenter: parent.horizontalCenter
                color: "neutral"
                seed: "tolvin"
                size: 96
                pop: true
            }
            WelcomeTitle {
                text: "Conoce a tu equipo"
            }
            WelcomeLine {
                text: "Delega el día a día del club en agentes especializados."
            }
            WelcomeLine {
                small: true
                text: "Cobros, comunicación, insignias, leads: cada especialista trabaja sobre los datos reales de tu club."
            }
        }

        // Step 1: one figure per kind of work.
        Column {
            objectName: "welcomeStep1"
            visible: carousel.step === 1
            width: parent.width
            spacing: 16

            WelcomeTitle {
                text: "Cada agente, un trabajo"
            }
            // Made when the step shows, so that the figures pop in then.
            Repeater {
                model: carousel.step === 1 ? carousel.figures : []

                Row {
                    id: figureRow

                    required property var modelData

                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 20

                    Repeater {
                        model: figureRow.modelData

                        Column {
                            id: figure

                            required property var modelData

                            width: 150
                            topPadding: figure.modelData.offset
                            spacing: 6
                            Accessible.role: Accessible.StaticText
                            Accessible.name: figure.modelData.name + ": " + figure.modelData.caption

                            AgentAvatar {
                                anchors.horizontalCenter: parent.horizontalCenter
                                color: figure.modelData.color
                                seed: figure.modelData.seed
                                size: figure.modelData.size
                                pop: true
                            }
                            Rectangle {
                                anchors.horizontalCenter: parent.horizontalCenter
                                width: pillText.implicitWidth + 16
                                height: pillText.implicitHeight + 6
                                radius: height / 2
                                color: Theme.surface
                                border.color: Theme.divider

                                Text {
                                    id: pillText

                                    anchors.centerIn: parent
                                    text: figure.modelData.name
                                    color: Theme.text
                                    font.family: Theme.fontFamily
                                    font.pixelSize: 12
                                    font.weight: Font.DemiBold
                                }
                            }
                            Text {
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                wrapMode: Text.WordWrap
                                text: figure.modelData.caption
                                color: Theme.mutedText
                                font.family: Theme.fontFamily
                                font.pixelSize: 12
                            }
                        }
                    }
                }
            }
        }

        // Step 2: the accounts the agents work with.
        Column {
            objectName: "welcomeStep2"
            visible: carousel.step === 2
            width: parent.width
            spacing: 16

            WelcomeTitle {
                text: "En sincronía con tu Tolvin"
            }
            WelcomeLine {
                text: "Conecta las cuentas del club y tus agentes trabajan con ellas."
            }
            Grid {
                anchors.horizontalCenter: parent.horizontalCenter
                columns: 3
                spacing: 8

                Repeater {
                    model: carousel.chips

                    Rectangle {
                        id: chip

                        required property var modelData

                        width: 160
                        height: 36
                        radius: 10
                        Accessible.role: Accessible.StaticText
                        Accessible.name: chip.modelData.available ? chip.modelData.name : chip.modelData.name + ", pronto"
                        color: Theme.surface
                        border.color: Theme.divider

                        Row {
                            anchors.centerIn: parent
                            spacing: 6

                            Rectangle {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 7
                                height: 7
                                radius: 3.5
                                color: chip.modelData.available ? Theme.available : Theme.unavailable
                            }
                            Text {
                                id: chipName

                                anchors.verticalCenter: parent.verticalCenter
                                text: chip.modelData.name
                                color: chip.modelData.available ? Theme.text : Theme.mutedText
                                font.family: Theme.fontFamily
                                font.pixelSize: 13
                            }
                            Text {
                                anchors.baseline: chipName.baseline
                                visible: !chip.modelData.available
                                text: "pronto"
                                color: Theme.mutedText
                                font.family: Theme.fontFamily
                                font.pixelSize: 11
                            }
                        }
                    }
                }
            }
            WelcomeLine {
                small: true
                text: "Los mismos agentes, hilos y datos que en la web y la app."
            }
        }

        // The three dots: the current one wide and dark.
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 6

            Repeater {
                model: carousel.dots

                Rectangle {
                    required property int index
                    required property bool modelData

                    objectName: "welcomeDot" + index
                    width: modelData ? 22 : 7
                    height: 7
                    radius: 3.5
                    color: modelData ? Theme.text : Theme.divider
                }
            }
        }

        Item {
            width: parent.width
            height: 40

            WelcomeButton {
                objectName: "welcomeBack"
                anchors.left: parent.left
                text: "Atrás"
                // Present but invisible and inert on the first step.
                opacity: carousel.step > 0 ? 1 : 0
                enabled: carousel.step > 0
                onClicked: carousel.step -= 1
            }
            WelcomeButton {
                objectName: "welcomeNext"
                anchors.right: parent.right
                primary: true
                text: carousel.step < 2 ? "Siguiente" : "Empezar"
                onClicked: {
                    if (carousel.step < 2)
                        carousel.step += 1;
                    else
                        carousel.finished();
                }
            }
        }
    }

    component WelcomeTitle: Text {
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        color: Theme.text
        font.family: Theme.fontFamily
        font.pixelSize: 26
        font.weight: Font.Bold
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    component WelcomeLine: Text {
        property bool small: false

        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        color: small ? Theme.mutedText : Theme.text
        font.family: Theme.fontFamily
        font.pixelSize: small ? 12 : 15
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    component WelcomeButton: Rectangle {
        id: button

        property alias text: label.text
        property bool primary: false

        signal clicked

        width: label.implicitWidth + 36
        height: 40
        radius: 20
        color: button.primary ? Theme.text : "transparent"
        border.color: button.primary ? Theme.text : Theme.divider

        Accessible.role: Accessible.Button
        Accessible.name: label.text
        Accessible.onPressAction: button.clicked()

        Text {
            id: label

            anchors.centerIn: parent
            color: button.primary ? Theme.background : Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }

        TapHandler {
            enabled: button.enabled
            onTapped: button.clicked()
        }
    }
}
