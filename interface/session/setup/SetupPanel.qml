pragma ComponentBehavior: Bound

import QtQuick
import Tolvin.Ui
import Tolvin.Setup

// "Puesta en marcha": a panel along the window's right edge with the four basics of a new school,
// each done or not, and the way to get each done. A click beside it, "Cerrar" or Escape close it.
Item {
    id: setup

    required property SetupChecklist checklist
    // The import lies over it: Escape is the import's then.
    property bool covered: false

    signal closed

    objectName: "setupPanel"
    focus: true

    // The keyboard moves into it, and back to it when the import closes.
    Component.onCompleted: setup.forceActiveFocus()
    onCoveredChanged: if (!setup.covered)
        setup.forceActiveFocus()
    Keys.onEscapePressed: setup.closed()
    Shortcut {
        sequences: ["Escape"]
        enabled: !setup.covered
        onActivated: setup.closed()
    }

    Rectangle {
        objectName: "setupLayer"
        anchors.fill: parent
        color: Theme.lightBackdrop

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            onClicked: setup.closed()
            onWheel: wheel => wheel.accepted = true
        }
    }

    Rectangle {
        id: panel

        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: Math.min(380, setup.width)
        color: Theme.surface
        border.width: 1
        border.color: Theme.divider

        Accessible.role: Accessible.Dialog
        Accessible.name: "Puesta en marcha"

        // Slides in from the right edge.
        transform: Translate {
            id: slide

            x: 0
        }
        Component.onCompleted: if (!Theme.reducedMotion)
            slideIn.start()

        NumberAnimation {
            id: slideIn

            target: slide
            property: "x"
            from: panel.width
            to: 0
            duration: 220
            easing.type: Easing.OutCubic
        }

        // Clicks on the panel stay on it.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            onWheel: wheel => wheel.accepted = true
        }
        DragStrip {
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
        }

        Column {
            x: 20
            y: 40
            width: panel.width - 40
            spacing: 6

            Item {
                width: parent.width
                height: 32

                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Puesta en marcha"
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: 20
                    font.weight: Font.Bold
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                IconButton {
                    objectName: "setupClose"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: 32
                    height: 32
                    icon: "close"
                    iconSize: 16
                    tip: "Cerrar"
                    onClicked: setup.closed()
                }
            }
            Text {
                objectName: "setupSubtitle"
                text: setup.checklist.subtitle
                color: Theme.mutedText
                font.family: Theme.fontFamily
                font.pixelSize: 13
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Item {
                width: 1
                height: 12
            }
            Rectangle {
                objectName: "importedNote"
                visible: setup.checklist.importedNote !== ""
                width: parent.width
                height: noteText.implicitHeight + 20
                radius: 10
                color: Theme.successWash

                Text {
                    id: noteText

                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 24
                    wrapMode: Text.WordWrap
                    text: setup.checklist.importedNote
                    color: Theme.success
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }
            }
            Repeater {
                model: setup.checklist

                Rectangle {
                    id: row

                    required property string key
                    required property string title
                    required property string detail
                    required property bool done

                    objectName: "setup_" + key
                    width: panel.width - 40
                    height: 64
                    radius: 12
                    color: hover.hovered ? Theme.divider : "transparent"
                    activeFocusOnTab: true
                    Keys.onSpacePressed: setup.checklist.choose(row.key)
                    Keys.onReturnPressed: setup.checklist.choose(row.key)
                    Accessible.role: Accessible.Button
                    Accessible.name: row.title + (row.done ? ", hecho" : "")
                    Accessible.description: row.detail
                    Accessible.onPressAction: setup.checklist.choose(row.key)

                    FocusRing {
                        anchors.fill: parent
                        visible: row.activeFocus
                        radius: 12
                    }
                    Rectangle {
                        id: mark

                        x: 10
                        anchors.verticalCenter: parent.verticalCenter
                        width: 24
                        height: 24
                        radius: 12
                        color: row.done ? Theme.text : "transparent"
                        border.width: row.done ? 0 : 2
                        border.color: Theme.divider

                        Icon {
                            anchors.centerIn: parent
                            visible: row.done
                            name: "check"
                            size: 14
                            color: Theme.background
                        }
                    }
                    Column {
                        anchors.left: mark.right
                        anchors.leftMargin: 12
                        anchors.right: chevron.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2

                        Text {
                            width: parent.width
                            elide: Text.ElideRight
                            text: row.title
                            color: Theme.text
                            font.family: Theme.fontFamily
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                        }
                        Text {
                            objectName: "setupDetail_" + row.key
                            width: parent.width
                            elide: Text.ElideRight
                            text: row.detail
                            color: Theme.mutedText
                            font.family: Theme.fontFamily
                            font.pixelSize: 12
                        }
                    }
                    Icon {
                        id: chevron

                        anchors.right: parent.right
                        anchors.rightMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        name: "arrow-left"
                        rotation: 180
                        size: 14
                        color: Theme.mutedText
                    }
                    HoverHandler {
                        id: hover

                        cursorShape: Qt.PointingHandCursor
                    }
                    TapHandler {
                        onTapped: setup.checklist.choose(row.key)
                    }
                }
            }
        }
    }
}
