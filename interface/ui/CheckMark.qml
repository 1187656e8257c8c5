import QtQuick
import Tolvin.Ui

// A check box with its label; the whole row toggles it.
Row {
    id: check

    property alias text: label.text
    property bool checked: false

    signal toggled(bool checked)

    spacing: 8

    Accessible.role: Accessible.CheckBox
    Accessible.name: label.text
    Accessible.checkable: true
    Accessible.checked: check.checked
    Accessible.onToggleAction: check.toggled(!check.checked)
    Accessible.onPressAction: check.toggled(!check.checked)

    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: 18
        height: 18
        radius: 5
        color: check.checked ? Theme.text : "transparent"
        border.width: check.checked ? 0 : 1
        border.color: Theme.mutedText

        Icon {
            anchors.centerIn: parent
            visible: check.checked
            name: "check"
            size: 14
            color: Theme.background
        }
    }
    Text {
        id: label

        anchors.verticalCenter: parent.verticalCenter
        color: Theme.text
        font.family: Theme.fontFamily
        font.pixelSize: 13
    }

    TapHandler {
        onTapped: check.toggled(!check.checked)
    }
}
