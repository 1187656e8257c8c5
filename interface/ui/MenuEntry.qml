import QtQuick
import Tolvin.Ui

// A row of a menu: an optional mark drawn by the caller, a label (red when it would undo
// something) and an optional grey hint on the right.
Rectangle {
    id: entry

    property string text
    property string hint
    property bool danger: false
    default property alias mark: markArea.data
    readonly property bool marked: markArea.children.length > 0

    signal clicked

    implicitWidth: 212
    implicitHeight: 34
    radius: 8
    color: hover.hovered && entry.enabled ? Theme.divider : "transparent"
    opacity: entry.enabled ? 1 : 0.45

    Accessible.role: Accessible.MenuItem
    Accessible.name: entry.text
    Accessible.onPressAction: if (entry.enabled)
        entry.clicked()

    Item {
        id: markArea

        anchors.left: parent.left
        anchors.leftMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        width: entry.marked ? 20 : 0
        height: 20
    }
    Text {
        anchors.left: markArea.right
        anchors.leftMargin: entry.marked ? 8 : 2
        anchors.verticalCenter: parent.verticalCenter
        text: entry.text
        color: entry.danger ? Theme.error : Theme.text
        font.family: Theme.fontFamily
        font.pixelSize: 13
    }
    Text {
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        text: entry.hint
        color: Theme.mutedText
        font.family: Theme.fontFamily
        font.pixelSize: 11
    }
    HoverHandler {
        id: hover
    }
    TapHandler {
        enabled: entry.enabled
        onTapped: entry.clicked()
    }
}
