import QtQuick
import Tolvin.Ui

// An on/off switch read by screen readers as a check box named `label`. It only reports the
// wish to change (`toggled`); its owner decides the state.
Rectangle {
    id: toggle

    property bool checked: false
    property string label

    signal toggled

    implicitWidth: 40
    implicitHeight: 22
    radius: height / 2
    opacity: toggle.enabled ? 1 : 0.45
    color: toggle.checked ? Theme.success : Theme.divider
    activeFocusOnTab: toggle.enabled

    Accessible.role: Accessible.CheckBox
    Accessible.name: toggle.label
    Accessible.checkable: true
    Accessible.checked: toggle.checked
    Accessible.onToggleAction: if (toggle.enabled)
        toggle.toggled()
    Accessible.onPressAction: if (toggle.enabled)
        toggle.toggled()
    Keys.onSpacePressed: toggle.toggled()

    Rectangle {
        x: toggle.checked ? parent.width - width - 3 : 3
        anchors.verticalCenter: parent.verticalCenter
        width: parent.height - 6
        height: width
        radius: width / 2
        color: Theme.onColor
    }
    FocusRing {
        anchors.fill: parent
        radius: toggle.radius
        visible: toggle.activeFocus
    }
    // As with the icon buttons: the click stays with the switch.
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: toggle.toggled()
    }
}
