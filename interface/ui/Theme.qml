pragma Singleton

import QtQuick

// Colours and type of the interface. The composition root switches `dark` and `reducedMotion`
// from the appearance preference and the desktop's own.
QtObject {
    property bool dark: false
    // The system asks for reduced motion: every decorative animation stays still.
    property bool reducedMotion: false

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

    readonly property string fontFamily: "Inter"
}
