import QtQuick
import Tolvin.Ui
import Tolvin.Session

// The support picker over the workspace, to switch to another school; a click on the backdrop, the
// close button or a successful choice closes it.
Rectangle {
    id: dialog

    required property ImpersonationPicker picker

    signal closed

    color: Theme.backdrop

    Connections {
        target: dialog.picker
        function onChosen() {
            dialog.closed();
        }
    }

    MouseArea {
        objectName: "pickerBackdrop"
        anchors.fill: parent
        onClicked: dialog.closed()
    }
    Keys.onEscapePressed: dialog.closed()

    ImpersonationPickerPanel {
        id: panel

        objectName: "dialogPanel"
        anchors.centerIn: parent
        width: Math.min(576, parent.width - 48)
        // As tall as what it lists, within most of the window.
        height: Math.min(dialog.height * 0.8, panel.naturalHeight)
        picker: dialog.picker
        closable: true
        onCloseRequested: dialog.closed()

        // Clicks inside the panel stay there.
        MouseArea {
            anchors.fill: parent
            z: -1
        }
    }
}
