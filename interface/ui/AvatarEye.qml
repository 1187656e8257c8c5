import QtQuick

// One eye of an agent's face, blinking on a 5.2 s cycle that starts after `delay`. A blink is two
// steps (shut, then open) timed by a timer rather than an animation: an animation, even one that
// pauses, makes the window draw every frame.
Rectangle {
    id: eye

    property bool blinking: true
    property int delay: 0
    property bool shut: false
    property bool started: false

    y: 23
    width: 3.8
    height: 9
    radius: 1.9

    transform: Scale {
        origin.y: 4.5
        yScale: eye.shut ? 0.12 : 1
    }

    Timer {
        running: eye.blinking && eye.visible
        repeat: true
        // Delays fall on a few shared moments, so that the faces on screen blink together and the
        // window draws a few frames per cycle, not a few per face.
        interval: eye.shut ? 200 : eye.started ? 5000 : 4680 + Math.round(eye.delay / 1300) * 1300
        onTriggered: {
            eye.started = true;
            eye.shut = !eye.shut;
        }
        onRunningChanged: if (!running)
            eye.shut = false
    }
}
