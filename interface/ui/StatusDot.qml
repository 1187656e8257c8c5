import QtQuick
import Tolvin.Ui

// A channel's state on the top-right corner of its avatar: a pulsing sky-blue dot while an agent
// works, else the number of unseen results, else nothing.
Item {
    id: dot

    property bool running: false
    property int unseen: 0

    width: 14
    height: 14
    visible: dot.running || dot.unseen > 0

    Rectangle {
        id: runningMark

        objectName: "statusRunning"
        anchors.centerIn: parent
        visible: dot.running
        width: 10
        height: 10
        radius: 5
        color: Theme.working
        border.width: 2
        border.color: Theme.surface

        Breath {
            target: runningMark
            running: dot.running && runningMark.visible && Theme.motion
            low: 0.35
            period: 1300
        }
    }
    Rectangle {
        objectName: "statusUnseen"
        anchors.centerIn: parent
        visible: !dot.running && dot.unseen > 0
        width: Math.max(16, count.implicitWidth + 8)
        height: 16
        radius: 8
        color: Theme.text

        Text {
            id: count

            anchors.centerIn: parent
            text: dot.unseen
            color: Theme.background
            font.family: Theme.fontFamily
            font.pixelSize: 10
            font.weight: Font.Bold
        }
    }
}
