pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Tolvin.Ui

// The sidebar's foot: the school (or, while impersonating, the amber pill that switches school or
// ends it), the credits, settings and sign-out.
Rectangle {
    id: footer

    property string schoolName
    property bool impersonating
    property bool hasCredits
    property string creditsText
    property string creditsTooltip

    signal pickerRequested
    signal stopImpersonatingRequested
    signal settingsRequested
    signal signOutRequested

    height: 52
    color: "transparent"

    Rectangle {
        width: parent.width
        height: 1
        color: Theme.divider
    }

    Row {
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: parent.left
        anchors.leftMargin: 12
        spacing: 8

        // The school, or while impersonating the amber pill with its two actions.
        Rectangle {
            objectName: "schoolPill"
            visible: footer.impersonating
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(pillName.implicitWidth + 44, 150)
            height: 28
            radius: 14
            color: Theme.superBadge

            Accessible.role: Accessible.Button
            Accessible.name: "Cambiar de escuela (" + footer.schoolName + ")"
            Accessible.onPressAction: footer.pickerRequested()

            Text {
                id: pillName

                objectName: "schoolPillName"
                anchors.left: parent.left
                anchors.leftMargin: 10
                anchors.right: stop.left
                anchors.verticalCenter: parent.verticalCenter
                elide: Text.ElideRight
                text: footer.schoolName
                color: Theme.superBadgeText
                font.family: Theme.fontFamily
                font.pixelSize: 12
                font.weight: Font.DemiBold
            }
            HoverHandler {
                id: pillHover
            }
            ToolTip.visible: pillHover.hovered && !stopHover.hovered
            ToolTip.text: pillName.truncated ? "Cambiar de escuela (" + footer.schoolName + ")" : "Cambiar de escuela"
            TapHandler {
                onTapped: footer.pickerRequested()
            }
            Item {
                id: stop

                objectName: "stopImpersonating"
                anchors.right: parent.right
                width: 26
                height: parent.height

                Accessible.role: Accessible.Button
                Accessible.name: "Salir de la suplantación"
                Accessible.onPressAction: footer.stopImpersonatingRequested()

                Icon {
                    anchors.centerIn: parent
                    name: "close"
                    size: 12
                    color: Theme.superBadgeText
                }
                HoverHandler {
                    id: stopHover
                }
                ToolTip.visible: stopHover.hovered
                ToolTip.text: "Salir de la suplantación"
                // Takes the press, so that the pill's own tap never sees it: this one takes the
                // pill off the screen.
                MouseArea {
                    anchors.fill: parent
                    onClicked: footer.stopImpersonatingRequested()
                }
            }
        }
        Text {
            id: schoolName

            objectName: "schoolName"
            visible: !footer.impersonating
            anchors.verticalCenter: parent.verticalCenter
            width: 120
            elide: Text.ElideRight
            text: footer.schoolName !== "" ? footer.schoolName : "Mi escuela"
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: 13
            font.weight: Font.DemiBold
            ToolTip.visible: schoolName.truncated && schoolHover.hovered
            ToolTip.text: schoolName.text
            ToolTip.delay: 500

            HoverHandler {
                id: schoolHover
            }
        }
        Rectangle {
            objectName: "creditsPill"
            visible: footer.hasCredits
            anchors.verticalCenter: parent.verticalCenter
            width: credits.implicitWidth + 30
            height: 24
            radius: 12
            color: Theme.background
            border.width: 1
            border.color: Theme.divider

            Accessible.role: Accessible.StaticText
            Accessible.name: "Créditos: " + footer.creditsText + ". " + footer.creditsTooltip
            ToolTip.visible: creditsHover.hovered
            ToolTip.text: footer.creditsTooltip

            HoverHandler {
                id: creditsHover
            }
            Icon {
                anchors.left: parent.left
                anchors.leftMargin: 7
                anchors.verticalCenter: parent.verticalCenter
                name: "bolt"
                size: 12
                color: Theme.text
            }
            Text {
                id: credits

                anchors.right: parent.right
                anchors.rightMargin: 9
                anchors.verticalCenter: parent.verticalCenter
                text: footer.creditsText
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: 11
            }
        }
    }
    Row {
        anchors.verticalCenter: parent.verticalCenter
        anchors.right: parent.right
        anchors.rightMargin: 8
        spacing: 2

        IconButton {
            width: 30
            height: 30
            iconSize: 16
            objectName: "settingsButton"
            icon: "gear"
            tip: "Ajustes"
            onClicked: footer.settingsRequested()
        }
        IconButton {
            width: 30
            height: 30
            iconSize: 16
            objectName: "signOutButton"
            icon: "logout"
            tip: "Cerrar sesión"
            onClicked: footer.signOutRequested()
        }
    }
}
