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

    // Where the gold shine stands (-26 at rest). One clock for every golden avatar, so that they
    // sweep together and the window draws one frame a step rather than one per avatar. The shine
    // sweeps for 2.3 s of a 6.8 s cycle, stepped ten times a second (a glint needs no more), and
    // the clock sleeps through the pause.
    property real shineX: -26
    readonly property Timer shineClock: Timer {
        id: clock

        property int step: 0
        readonly property int sweepSteps: 23
        readonly property int pauseMs: 4500

        running: theme.motion
        repeat: true
        interval: clock.step === clock.sweepSteps ? clock.pauseMs : 100
        onTriggered: {
            clock.step = (clock.step + 1) % (clock.sweepSteps + 1);
            // Fast out, slow in, as the cubic-bezier(0.4, 0, 0.2, 1) of the design.
            theme.shineX = -26 + 102 * (1 - Math.pow(1 - clock.step / clock.sweepSteps, 3));
        }
        onRunningChanged: if (!clock.running) {
            clock.step = 0;
            theme.shineX = -26;
        }
    }

    // Which group of faces has its eyes shut, or -1. Faces blink in four groups 1.3 s apart on one
    // 5.2 s clock, each blink 200 ms: the window draws two frames a group, however many faces.
    property int blinkGroup: -1
    readonly property Timer blinkClock: Timer {
        id: blinks

        property int next: 0

        running: theme.motion
        repeat: true
        interval: theme.blinkGroup >= 0 ? 200 : 1100
        onTriggered: {
            if (theme.blinkGroup >= 0) {
                theme.blinkGroup = -1;
            } else {
                theme.blinkGroup = blinks.next;
                blinks.next = (blinks.next + 1) % 4;
            }
        }
        onRunningChanged: if (!blinks.running)
            theme.blinkGroup = -1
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

    readonly property string fontFamily: "Inter"
}
