pragma Singleton

import QtQuick

// Colours and type of the interface. Light for now; the appearance preference switches `dark`.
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

    readonly property string fontFamily: "Inter"
}
