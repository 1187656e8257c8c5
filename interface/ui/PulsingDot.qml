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

    SequentialAnimation on opacity {
        loops: Animation.Infinite
        running: dot.visible

        NumberAnimation {
            from: 0.25
            to: 1
            duration: 700
            easing.type: Easing.InOutQuad
        }
        NumberAnimation {
            from: 1
            to: 0.25
            duration: 700
            easing.type: Easing.InOutQuad
        }
    }
}
