import QtQuick
import Tolvin.Ui
import Tolvin.MessageContent

// A file ready on the web dashboard, with the way there.
Rectangle {
    id: notice

    // What the block may do; offered by the answer's document.
    required property MessageActions actions

    property string text
    property string icon
    readonly property bool wide: false

    objectName: "webNotice"
    width: parent ? parent.width : 0
    implicitWidth: 448
    height: 44
    radius: 10
    color: "transparent"
    border.width: 1
    border.color: Theme.divider

    Row {
        id: row

        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: notice.icon
            size: 16
            color: Theme.text
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, notice.width - 170)
            elide: Text.ElideRight
            text: notice.text
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }
    }
    PillButton {
        objectName: "openOnWeb"
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        kind: "outline"
        implicitHeight: 30
        text: "Abrir en la web"
        onClicked: notice.actions.openWebDashboard()
    }
}
