import QtQuick
import Tolvin.Ui

// A small dot that breathes while something loads.
Rectangle {
    id: dot

    width: 10
    height: 10
    radius: width / 2
    color: Theme.mutedText

    Accessible.role: Accessible.Animation
    Accessible.name: "Cargando"

    Breath {
        target: dot
        running: dot.visible && Theme.motion
        low: 0.25
        period: 1400
    }
}
