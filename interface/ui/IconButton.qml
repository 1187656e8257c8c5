import QtQuick
import QtQuick.Controls.Basic
import Tolvin.Ui

// A button drawn as one icon; its tip names it for screen readers and shows on hover.
Item {
    id: button

    property string icon
    property string tip
    property int iconSize: 18
    property color tint: Theme.mutedText
    // A toggled state drawn in `chosenColor` (a rating given, say).
    property bool chosen: false
    property color chosenColor: Theme.text

    signal clicked

    implicitWidth: 36
    implicitHeight: 36

    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: button.tip
    Accessible.onPressAction: button.clicked()
    // Not for a button that has just hidden itself while it held the focus.
    ToolTip.visible: button.visible && (hover.hovered || button.activeFocus)
    ToolTip.text: button.tip
    Keys.onSpacePressed: button.clicked()
    Keys.onReturnPressed: button.clicked()
    Keys.onEnterPressed: button.clicked()

    FocusRing {
        anchors.fill: parent
        anchors.margins: 0
        visible: button.activeFocus
        radius: Math.min(width, height) / 2
    }
    Icon {
        anchors.centerIn: parent
        name: button.icon
        size: button.iconSize
        color: button.chosen ? button.chosenColor : button.tint
    }
    HoverHandler {
        id: hover
    }
    // A mouse area, not a tap handler: the click stays with the button and does not also reach
    // a clickable row or card under it.
    MouseArea {
        anchors.fill: parent
        onClicked: button.clicked()
    }
}
