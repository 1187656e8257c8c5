import QtQuick
import Tolvin.Ui

// A slow breath for a small mark's opacity, between `low` and 1 over `period` ms, stepped five
// times a second on the theme's one clock: an animation would have the window draw sixty frames a
// second for a dot a few pixels wide, and a clock of its own would add frames of its own.
QtObject {
    id: breath

    required property Item target
    property bool running: false
    property real low: 0.25
    property int period: 1400
    property int step: 0
    readonly property int steps: Math.max(2, Math.round(breath.period / 200))

    property Connections clock: Connections {
        target: Theme
        enabled: breath.running

        function onTickChanged() {
            if (Theme.tick % 2 !== 0)
                return;
            breath.step = (breath.step + 1) % breath.steps;
            const phase = breath.step / breath.steps;
            const wave = (1 - Math.cos(2 * Math.PI * phase)) / 2;
            breath.target.opacity = 1 - (1 - breath.low) * wave;
        }
    }

    onRunningChanged: if (!breath.running) {
        breath.step = 0;
        breath.target.opacity = 1;
    }
}
