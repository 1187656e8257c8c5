import QtQuick

// A slow breath for a small mark's opacity, between `low` and 1 over `period` ms, stepped five
// times a second by a timer: an animation would have the window draw sixty frames a second for a
// dot a few pixels wide.
Timer {
    id: breath

    required property Item target
    property real low: 0.25
    property int period: 1400
    property int step: 0
    readonly property int steps: Math.max(2, Math.round(breath.period / 200))

    interval: 200
    repeat: true
    onTriggered: {
        breath.step = (breath.step + 1) % breath.steps;
        const phase = breath.step / breath.steps;
        const wave = (1 - Math.cos(2 * Math.PI * phase)) / 2;
        breath.target.opacity = 1 - (1 - breath.low) * wave;
    }
    onRunningChanged: if (!running) {
        breath.step = 0;
        breath.target.opacity = 1;
    }
}
