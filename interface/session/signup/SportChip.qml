import QtQuick
import Tolvin.Ui

// A sport to toggle: dark with a check mark when chosen.
Rectangle {
    id: chip

    property alias text: label.text
    property bool checked: false

    signal clicked

    implicitWidth: row.implicitWidth + 28
    implicitHeight: 36
    radius: height / 2
    color: chip.checked ? Theme.text : hover.hovered ? Theme.divider : "transparent"
    border.width: chip.checked ? 0 : 1
    border.color: Theme.divider

    activeFocusOnTab: true
    Keys.onSpacePressed: chip.clicked()
    Keys.onReturnPressed: chip.clicked()
    Accessible.role: Accessible.CheckBox
    Accessible.name: label.text
    Accessible.checkable: true
    Accessible.checked: chip.checked
    Accessible.onToggleAction: chip.clicked()
    Accessible.onPressAction: chip.clicked()

    FocusRing {
        anchors.fill: parent
        visible: chip.activeFocus
        radius: height / 2
    }
    Row {
        id: row

        anchors.centerIn: parent
        spacing: 6

        Icon {
            anchors.verticalCenter: parent.verticalCenter
            visible: chip.checked
            name: "check"
            size: 14
            color: Theme.background
        }
        Text {
            id: label

            anchors.verticalCenter: parent.verticalCenter
            color: chip.checked ? Theme.background : Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: 14
        }
    }
    HoverHandler {
        id: hover

        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        onTapped: chip.clicked()
    }
}
