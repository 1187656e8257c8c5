import QtQuick
import QtQuick.Shapes
import Tolvin.Ui

// An agent's face: a drop-shaped body with two eyes, in its palette colour (or the colour its id
// gives it), neutral for the Zazur Avede, or gold for a direct channel. It blinks on a rhythm of
// its own and can pop in; nothing moves when reduced motion is asked for.
Item {
    id: avatar

    // A palette name, "neutral", or empty.
    property string color: ""
    // The agent's id (or another stable text): seeds the fallback colour and the blink timing.
    property string seed: ""
    property int size: 28
    property bool pop: false
    property bool golden: false
    // The "thinking" motion: a slow bob with a tilt.
    property bool bobbing: false
    // Where the gold shine's band starts; it sweeps from -26 (off the body) across it.
    readonly property real shineX: shineMotion.running ? Theme.shineX : -26

    readonly property bool neutral: avatar.color === "neutral" && !avatar.golden
    readonly property color bodyColor: avatar.neutral ? Theme.text : AgentPalette.fillFor(avatar.color, avatar.seed)
    readonly property color eyeColor: avatar.neutral ? Theme.background : avatar.golden ? Qt.rgba(56 / 255, 32 / 255, 2 / 255, 0.72)
                                                                                          : Qt.rgba(0, 0, 0, 0.55)
    readonly property bool animated: Theme.motion
    readonly property string bodyPath: shineBand.outline

    implicitWidth: avatar.size
    implicitHeight: avatar.size

    Item {
        id: figure

        width: 48
        height: 48
        scale: avatar.size / 48
        transformOrigin: Item.TopLeft

        Shape {
            anchors.fill: parent
            antialiasing: true

            ShapePath {
                objectName: "avatarBody"
                // Not transparent while a gradient is set: a transparent fill colour drops the
                // gradient too.
                fillColor: avatar.golden ? Theme.goldBody : avatar.bodyColor
                fillGradient: avatar.golden ? gold : null
                strokeColor: avatar.golden ? Qt.rgba(109 / 255, 64 / 255, 9 / 255, 0.35) : "transparent"
                strokeWidth: avatar.golden ? 0.8 : 0

                PathSvg {
                    path: avatar.bodyPath
                }
            }
        }

        // The shine: a slanted light band that sweeps across the body, never outside it.
        AvatarShine {
            id: shineBand

            objectName: "avatarShine"
            anchors.fill: parent
            visible: avatar.golden
            position: avatar.shineX
        }

        LinearGradient {
            id: gold

            x1: 0
            y1: 0
            x2: 48
            y2: 48

            GradientStop {
                position: 0
                color: Theme.goldDeep
            }
            GradientStop {
                position: 0.33
                color: Theme.goldBody
            }
            GradientStop {
                position: 0.55
                color: Theme.goldLight
            }
            GradientStop {
                position: 0.78
                color: Theme.goldMid
            }
            GradientStop {
                position: 1
                color: Theme.goldDeepest
            }
        }

        AvatarEye {
            objectName: "avatarEye"
            x: 17.2
            color: avatar.eyeColor
            blinking: avatar.animated
            delay: AgentPalette.blinkDelayMs(avatar.seed)
        }

        AvatarEye {
            objectName: "avatarEye"
            x: 27
            color: avatar.eyeColor
            blinking: avatar.animated
            delay: AgentPalette.blinkDelayMs(avatar.seed)
        }
    }

    SequentialAnimation {
        running: avatar.pop && avatar.animated

        PropertyAction {
            target: avatar
            property: "opacity"
            value: 0
        }
        ParallelAnimation {
            NumberAnimation {
                target: avatar
                property: "opacity"
                to: 1
                duration: 228
            }
            NumberAnimation {
                target: avatar
                property: "scale"
                from: 0.4
                to: 1.08
                duration: 228
                easing.type: Easing.OutCubic
            }
        }
        NumberAnimation {
            target: avatar
            property: "scale"
            to: 1
            duration: 152
            easing.type: Easing.InOutQuad
        }
    }

    transform: [
        Rotation {
            id: tilt

            origin.x: avatar.width / 2
            origin.y: avatar.height / 2
        },
        Translate {
            id: lift
        }
    ]

    // The shine follows the theme's one clock while the avatar is golden and in sight.
    QtObject {
        id: shineMotion

        readonly property bool running: avatar.golden && avatar.animated && avatar.visible

        objectName: "shineMotion"
    }

    // The thinking bob: a tilt and a lift over 1.2 s, stepped on the theme's one clock. An
    // animation would have the window draw sixty frames a second all through an answer, and every
    // frame is a walk over the whole scene. Not while hidden: a hidden avatar (an answer's, once
    // written) moving would still have the window drawn.
    QtObject {
        id: bobMotion

        property int step: 0
        readonly property int steps: 12
        readonly property bool running: avatar.bobbing && avatar.animated && avatar.visible

        objectName: "bobMotion"
        onRunningChanged: if (!bobMotion.running) {
            bobMotion.step = 0;
            tilt.angle = 0;
            lift.y = 0;
        }
    }
    Connections {
        target: Theme
        enabled: bobMotion.running

        function onTickChanged() {
            bobMotion.step = (bobMotion.step + 1) % bobMotion.steps;
            const wave = (1 - Math.cos(2 * Math.PI * bobMotion.step / bobMotion.steps)) / 2;
            tilt.angle = -3 + 6 * wave;
            lift.y = -4 * wave;
        }
    }
}
