pragma ComponentBehavior: Bound

import QtQuick
import Tolvin.Ui
import Tolvin.Preferences

// "Cuenta": the school, the sign-in, the AI credits and signing out.
Column {
    id: page

    required property AccountSettings settings

    signal signOutRequested

    objectName: "accountPage"
    spacing: 0

    SectionHeading {
        width: parent.width
        title: "Cuenta"
    }
    Item {
        width: parent.width
        height: 8
    }

    Repeater {
        model: [{
                name: "accountSchool",
                label: "Escuela"
            }, {
                name: "accountEmail",
                label: "Sesión"
            }]

        delegate: Item {
            id: line

            required property var modelData
            required property int index
            readonly property string value: line.index === 0 ? page.settings.schoolName : page.settings.email

            width: page.width
            height: 46

            Text {
                id: lineLabel

                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                width: 90
                text: line.modelData.label
                color: Theme.mutedText
                font.family: Theme.fontFamily
                font.pixelSize: 13
            }
            Text {
                objectName: line.modelData.name
                anchors.left: lineLabel.right
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                horizontalAlignment: Text.AlignRight
                text: line.value
                elide: Text.ElideRight
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: 14
                Accessible.role: Accessible.StaticText
                Accessible.name: line.modelData.label + ": " + line.value
            }
            Rectangle {
                visible: line.index === 0
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: Theme.divider
            }
        }
    }
    Item {
        width: parent.width
        height: 16
    }
    Rectangle {
        objectName: "creditsCard"
        width: parent.width
        height: 96
        radius: 12
        color: Theme.background
        border.width: 1
        border.color: Theme.divider

        Accessible.role: Accessible.StaticText
        Accessible.name: "Créditos IA: " + page.settings.balanceText
                         + (page.settings.usedText !== "" ? ", " + page.settings.usedText : "")

        Text {
            x: 16
            y: 14
            text: "Créditos IA"
            color: Theme.mutedText
            font.family: Theme.fontFamily
            font.pixelSize: 12
            font.weight: Font.Medium
        }
        Row {
            x: 16
            y: 38
            spacing: 12

            Text {
                objectName: "creditsBalance"
                text: page.settings.balanceText
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: 32
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "creditsUsed"
                anchors.baseline: parent.children[0].baseline
                visible: text !== ""
                text: page.settings.usedText
                color: Theme.mutedText
                font.family: Theme.fontFamily
                font.pixelSize: 13
            }
        }
    }
    Item {
        width: parent.width
        height: 20
    }
    PillButton {
        objectName: "settingsSignOut"
        kind: "outline"
        implicitHeight: 36
        icon: "logout"
        text: "Cerrar sesión"
        onClicked: page.signOutRequested()
    }
}
