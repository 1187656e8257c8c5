import QtQuick
import Tolvin.Ui

// One eye of an agent's face. Its blinks follow the theme's one clock, in the group its `delay`
// falls in, so that the faces on screen blink in a few shared moments and nothing is animated
// between blinks (an animation, even one that pauses, makes the window draw every frame).
Rectangle {
    id: eye

    property bool blinking: true
    property int delay: 0
    readonly property bool shut: eye.blinking && eye.visible && Theme.blinkGroup === Math.round(eye.delay / 1300) % 4

    y: 23
    width: 3.8
    height: 9
    radius: 1.9

    transform: Scale {
        origin.y: 4.5
        yScale: eye.shut ? 0.12 : 1
    }
}
