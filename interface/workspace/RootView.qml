import QtQuick
import Tolvin.Ui

// The window's whole content. Until the session is known it shows the waiting surface.
Rectangle {
    id: root

    objectName: "rootView"
    color: Theme.background

    DragStrip {
        objectName: "rootDragStrip"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
    }

    PulsingDot {
        objectName: "loadingDot"
        anchors.centerIn: parent
    }
}
