import QtQuick
import Tolvin.Ui

// A grey block that breathes where content is still loading.
Rectangle {
    id: block

    radius: 10
    color: Theme.divider

    Breath {
        target: block
        low: 0.4
        running: block.visible && Theme.motion
    }
}
