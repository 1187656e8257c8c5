pragma Singleton

import QtQuick

// Colours and type of the interface. The composition root switches `dark` and `reducedMotion`
// from the appearance preference and the desktop's own.
QtObject {
    id: theme

    property bool dark: false
    // The system asks for reduced motion: every decorative animation stays still.
    property bool reducedMotion: false
    // The window is hidden, minimised or in the background: decorations stay still there too, so
    // that nothing is drawn for nobody.
    property bool windowAway: false
    readonly property bool motion: !reducedMotion && !windowAway

    // One clock for every decorative motion, ten steps a second: the shine, the blinks, the
    // breathing dots and the thinking bob all step on its tick, so that the window draws at most ten
    // frames a second for them however many there are, and never one for each of them apart.
    property int tick: 0
    readonly property Timer clock: Timer {
        interval: 100
        repeat: true
        running: theme.motion
        onTriggered: theme.advance()
        onRunningChanged: if (!running)
            theme.rest()
    }

    // Where the gold shine stands (-26 at rest). Every golden avatar shares it, so that they sweep
    // together: 23 steps (2.3 s) of a 6.8 s cycle, then a pause of 45 ticks.
    property real shineX: -26
    property int shineStep: 0
    property int shineWait: 0
    readonly property int shineSteps: 23
    readonly property int shinePause: 45

    // Which group of faces has its eyes shut, or -1. Faces blink in four groups 1.3 s apart on a
    // 5.2 s cycle, each blink two ticks: the window draws two frames a group, however many faces.
    property int blinkGroup: -1
    property int blinkNext: 0
    property int blinkWait: 10

    function advance() {
        theme.tick = (theme.tick + 1) % 1000000;
        if (theme.shineWait > 0) {
            theme.shineWait -= 1;
        } else {
            theme.shineStep = (theme.shineStep + 1) % (theme.shineSteps + 1);
            // Fast out, slow in, as the cubic-bezier(0.4, 0, 0.2, 1) of the design.
            theme.shineX = -26 + 102 * (1 - Math.pow(1 - theme.shineStep / theme.shineSteps, 3));
            if (theme.shineStep === theme.shineSteps)
                theme.shineWait = theme.shinePause;
        }
        if (theme.blinkWait > 0) {
            theme.blinkWait -= 1;
        } else if (theme.blinkGroup >= 0) {
            theme.blinkGroup = -1;
            theme.blinkWait = 10;
        } else {
            theme.blinkGroup = theme.blinkNext;
            theme.blinkNext = (theme.blinkNext + 1) % 4;
            theme.blinkWait = 1;
        }
    }

    function rest() {
        theme.shineStep = 0;
        theme.shineWait = 0;
        theme.shineX = -26;
        theme.blinkGroup = -1;
        theme.blinkWait = 10;
    }

    readonly property color background: dark ? "#16171a" : "#fbfaf7"
    readonly property color surface: dark ? "#1f2024" : "#ffffff"
    readonly property color text: dark ? "#f2f2f0" : "#1b1b1f"
    readonly property color mutedText: dark ? "#a2a3a8" : "#6b6b73"
    readonly property color accent: "#f5c518"
    readonly property color divider: dark ? "#2c2d33" : "#e8e6e1"
    // Sign-in and dialog surfaces: white, or near-black in the dark variant.
    readonly property color sheet: dark ? "#121316" : "#ffffff"
    readonly property color error: dark ? "#fb7185" : "#e11d48"
    readonly property color success: dark ? "#34d399" : "#059669"
    readonly property color backdrop: "#b3000000"
    // Under a side panel, which leaves the window readable.
    readonly property color lightBackdrop: "#33000000"
    // Links inside answers.
    readonly property color link: dark ? "#7cb4ff" : "#0656bf"
    // Text and marks drawn on a coloured or always-light ground (a connector's initial, a light
    // pill), and on the selection.
    readonly property color onColor: "#ffffff"
    readonly property color onLight: "#111113"
    // An agent at work: its dot and the header's mark.
    readonly property color working: "#38bdf8"
    readonly property color available: "#22c55e"
    readonly property color unavailable: "#a1a1aa"
    // The golden superagent: its badge, and its avatar's body and sheen from dark to light.
    readonly property color superBadge: "#fde68a"
    readonly property color superBadgeText: "#78350f"
    readonly property color goldBody: "#c8871a"
    readonly property color goldDeepest: "#7c4a0e"
    readonly property color goldDeep: "#8a5412"
    readonly property color goldMid: "#b97a15"
    readonly property color goldLight: "#eebc4b"
    // Answers: a table's header row, and code blocks (the dark ones stay dark in both themes).
    readonly property color tableHeader: dark ? "#26272c" : "#f4f3ef"
    readonly property color codeSurface: dark ? "#2a2b31" : "#ececef"
    readonly property color darkCodeSurface: "#1e1f24"
    readonly property color darkCodeText: "#e8e8ec"
    // Over a picture shown whole: the dimmed window and the caption.
    readonly property color overlay: Qt.rgba(0, 0, 0, 0.85)
    readonly property color overlayText: "#e8e8ec"
    // Quiet grounds of a failure and of a success line.
    readonly property color errorWash: Qt.rgba(0.88, 0.11, 0.28, 0.12)
    readonly property color successWash: Qt.rgba(0.02, 0.59, 0.41, 0.12)
    // The code sign-in, always dark: its ground, text, quiet and faint text, and its error.
    readonly property color pairingBackground: "#0b0b0d"
    readonly property color pairingText: "#ffffff"
    readonly property color pairingMuted: "#b8b8bd"
    readonly property color pairingFaint: "#55555c"
    readonly property color pairingError: "#f87171"

    // The brand's yellow, its hover, and the user's bubbles in the landing's sample chats.
    readonly property color brand: "#facf39"
    readonly property color brandHover: "#f9c307"
    readonly property color chatYellow: "#fdf46d"
    readonly property color brandWash: Qt.rgba(0.98, 0.81, 0.22, 0.22)
    // The landing's stories: shades over the picture's top and bottom, the agent's chip and the
    // segments' track, drawn on the picture whatever the theme.
    readonly property color storyShadeTop: "#99000000"
    readonly property color storyShadeBottom: "#cc000000"
    readonly property color storyChip: "#33ffffff"
    readonly property color storyTrack: "#59ffffff"
    // The sample chat card over a story: always light, whatever the theme.
    readonly property color chatCard: "#f2ffffff"
    readonly property color chatMuted: "#6b6b73"
    readonly property color chatBorder: "#e8e6e1"
    // A weak password's hint.
    readonly property color warning: dark ? "#fbbf24" : "#b45309"

    readonly property string fontFamily: "Inter"
}
