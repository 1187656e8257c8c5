import QtQuick
import Tolvin.Ui

// One row of settings: its title and note on the left, its control (the row's children) on the
// right, a thin divider under it.
Item {
    id: row

    property string title
    property string note
    property bool divided: true
    default property alias control: slot.data

    implicitHeight: Math.max(texts.implicitHeight, slot.childrenRect.height) + 28

    Column {
        id: texts

        anchors.left: parent.left
        anchors.right: slot.left
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4

        Text {
            width: parent.width
            text: row.title
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: 14
            font.weight: Font.Medium
            wrapMode: Text.Wrap
        }
        Text {
            width: parent.width
            visible: row.note !== ""
            text: row.note
            color: Theme.mutedText
            font.family: Theme.fontFamily
            font.pixelSize: 12
            wrapMode: Text.Wrap
        }
    }
    Item {
        id: slot

        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: childrenRect.width
        height: childrenRect.height
    }
    Rectangle {
        visible: row.divided
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Theme.divider
    }
}
