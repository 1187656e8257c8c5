import QtQuick
import Tolvin.Ui

// A rounded button: "primary" (filled with the text colour), "outline", or "light" (white on dark
// backgrounds). An optional icon sits before the text.
Rectangle {
    id: button

    property alias text: label.text
    property string kind: "primary"
    property string icon: ""
    property real fixedWidth: 0

    signal clicked

    readonly property color foreground: kind === "primary" ? Theme.background : kind === "light" ? Theme.onLight : Theme.text

    implicitWidth: fixedWidth > 0 ? fixedWidth : row.implicitWidth + 40
    implicitHeight: 44
    radius: height / 2
    color: kind === "primary" ? Theme.text : kind === "light" ? Theme.onColor : "transparent"
    border.width: kind === "outline" ? 1 : 0
    border.color: Theme.divider
    opacity: enabled ? 1 : 0.45

    activeFocusOnTab: enabled
    Keys.onSpacePressed: button.clicked()
    Keys.onReturnPressed: button.clicked()
    Keys.onEnterPressed: button.clicked()

    Accessible.role: Accessible.Button
    Accessible.name: label.text
    Accessible.onPressAction: if (button.enabled)
        button.clicked()

    FocusRing {
        anchors.fill: parent
        visible: button.activeFocus
        radius: height / 2
    }
    Row {
        id: row

        anchors.centerIn: parent
        spacing: 8

        Icon {
            anchors.verticalCenter: parent.verticalCenter
            visible: button.icon !== ""
            name: button.icon
            size: 16
            color: button.foreground
        }
        Text {
            id: label

            anchors.verticalCenter: parent.verticalCenter
            color: button.foreground
            font.family: Theme.fontFamily
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }
    }

    TapHandler {
        enabled: button.enabled
        onTapped: button.clicked()
    }
    HoverHandler {
        cursorShape: button.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
}
