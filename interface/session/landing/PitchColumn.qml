pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Tolvin.Ui
import Tolvin.Landing

// The pitch: the wordmark, the agents' faces, the headline, two points, the call to create a
// school, what schools say, and the way in for schools that already use the product.
Item {
    id: column

    required property LandingController landing

    signal signupRequested
    signal loginRequested

    Flickable {
        id: scroller

        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, body.height + 64)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: body

            x: Math.round((scroller.width - width) / 2)
            y: Math.max(32, Math.round((scroller.height - height) / 2))
            width: Math.min(420, scroller.width - 64)
            spacing: 22

            Wordmark {
                size: 28
            }
            Row {
                objectName: "agentStrip"
                spacing: -6

                Repeater {
                    model: [["w-t-fin", "Finanzas", "teal"], ["w-t-alu", "Alumnos", "orange"],
                        ["w-t-coa", "Coach deportivo", "fuchsia"], ["w-t-fid", "Fidelización", "rose"],
                        ["w-t-pem", "Puesta en marcha", "sky"]]

                    Rectangle {
                        id: face

                        required property var modelData

                        width: 44
                        height: 44
                        radius: 22
                        color: Theme.sheet
                        Accessible.role: Accessible.Graphic
                        Accessible.name: face.modelData[1]
                        ToolTip.visible: faceHover.hovered
                        ToolTip.text: face.modelData[1]

                        AgentAvatar {
                            anchors.centerIn: parent
                            seed: face.modelData[0]
                            color: face.modelData[2]
                            size: 38
                        }
                        HoverHandler {
                            id: faceHover
                        }
                    }
                }
            }
            Text {
                objectName: "landingHeadline"
                width: parent.width
                wrapMode: Text.WordWrap
                text: "Convierte tu club en un Superclub."
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: 34
                font.weight: Font.Bold
                lineHeight: 1.05
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Repeater {
                model: [["chat-plus", "La IA que ya conoce a tu club",
                         "Nada de copiar y pegar en otros chats: pregúntale por tus cobros, tus alumnos o tus clases y te contesta con tus datos."],
                    ["rocket", "Empiezas hoy mismo",
                     "Cuéntanos cómo es tu escuela y tu Zazur Avede te ayuda a traer alumnos, profes y horarios."]]

                Row {
                    id: point

                    required property var modelData

                    width: body.width
                    spacing: 14
                    Accessible.role: Accessible.StaticText
                    Accessible.name: point.modelData[1] + ". " + point.modelData[2]

                    Rectangle {
                        width: 36
                        height: 36
                        radius: 10
                        color: Theme.brandWash

                        Icon {
                            anchors.centerIn: parent
                            name: point.modelData[0]
                            size: 18
                            color: Theme.text
                        }
                    }
                    Column {
                        width: parent.width - 50
                        spacing: 3

                        Text {
                            width: parent.width
                            wrapMode: Text.WordWrap
                            text: point.modelData[1]
                            color: Theme.text
                            font.family: Theme.fontFamily
                            font.pixelSize: 15
                            font.weight: Font.DemiBold
                        }
                        Text {
                            width: parent.width
                            wrapMode: Text.WordWrap
                            text: point.modelData[2]
                            color: Theme.mutedText
                            font.family: Theme.fontFamily
                            font.pixelSize: 13
                            lineHeight: 1.2
                        }
                    }
                }
            }
            Rectangle {
                id: cta

                objectName: "landingSignup"
                width: parent.width
                height: 52
                radius: 14
                color: ctaHover.hovered ? Theme.brandHover : Theme.brand
                activeFocusOnTab: true
                Keys.onSpacePressed: column.signupRequested()
                Keys.onReturnPressed: column.signupRequested()
                Accessible.role: Accessible.Button
                Accessible.name: ctaText.text
                Accessible.onPressAction: column.signupRequested()

                FocusRing {
                    anchors.fill: parent
                    visible: cta.activeFocus
                    radius: 14
                }
                Row {
                    anchors.centerIn: parent
                    spacing: 8

                    Text {
                        id: ctaText

                        anchors.verticalCenter: parent.verticalCenter
                        text: "Crea tu escuela gratis"
                        color: Theme.onLight
                        font.family: Theme.fontFamily
                        font.pixelSize: 16
                        font.weight: Font.Bold
                    }
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "arrow-left"
                        size: 16
                        color: Theme.onLight
                        rotation: 180
                        // The arrow leans forward under the pointer.
                        transform: Translate {
                            x: ctaHover.hovered ? 3 : 0

                            Behavior on x {
                                NumberAnimation {
                                    duration: Theme.reducedMotion ? 0 : 150
                                }
                            }
                        }
                    }
                }
                HoverHandler {
                    id: ctaHover

                    cursorShape: Qt.PointingHandCursor
                }
                TapHandler {
                    onTapped: column.signupRequested()
                }
            }
            Testimonials {
                visible: column.height > 760
                width: parent.width
                landing: column.landing
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 6

                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "¿Tu club ya usa Tolvin?"
                    color: Theme.mutedText
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                }
                LinkText {
                    objectName: "landingLogin"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Entrar con mi cuenta"
                    font.weight: Font.DemiBold
                    onClicked: column.loginRequested()
                }
            }
        }
    }
}
