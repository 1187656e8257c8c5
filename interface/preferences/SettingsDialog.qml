import QtQuick
import Tolvin.Ui
import Tolvin.Preferences

// The settings: a centred box over a darkened backdrop, the sections on the left and the one shown
// on the right. The backdrop, "Cerrar" and Escape close it.
Item {
    id: dialog

    required property SettingsController controller

    objectName: "settingsDialog"
    focus: true

    // The keyboard comes into the dialog: Tab walks its sections and rows, Escape closes it.
    Component.onCompleted: dialog.forceActiveFocus()

    Keys.onEscapePressed: dialog.controller.close()
    // Escape wherever the focus is inside.
    Shortcut {
        sequences: ["Escape"]
        onActivated: dialog.controller.close()
    }

    Rectangle {
        objectName: "settingsBackdrop"
        anchors.fill: parent
        color: Theme.backdrop

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            onClicked: dialog.controller.close()
            onWheel: wheel => wheel.accepted = true
        }
    }

    Rectangle {
        id: box

        objectName: "settingsBox"
        anchors.centerIn: parent
        width: Math.min(680, parent.width - 32)
        height: Math.min(520, parent.height - 32)
        radius: 16
        color: Theme.surface
        border.width: 1
        border.color: Theme.divider
        clip: true

        Accessible.role: Accessible.Dialog
        Accessible.name: "Ajustes"

        // Clicks on the box stay on it.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
        }

        SettingsNavigation {
            id: navigation

            anchors.left: parent.left
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: 180
            controller: dialog.controller
        }

        Flickable {
            id: scroller

            objectName: "settingsContent"
            anchors.left: navigation.right
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            contentHeight: page.implicitHeight + 48
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            Loader {
                id: page

                x: 28
                y: 24
                width: scroller.width - 56
                sourceComponent: {
                    const section = dialog.controller.section;
                    if (section === "general" && dialog.controller.general)
                        return generalPage;
                    if (section === "equipo" && dialog.controller.team)
                        return teamPage;
                    if (section === "modulos" && dialog.controller.modules)
                        return modulesPage;
                    if (section === "conectores" && dialog.controller.connectors)
                        return connectorsPage;
                    if (section === "cuenta" && dialog.controller.account)
                        return accountPage;
                    return placeholder;
                }
                onLoaded: scroller.contentY = 0
            }
        }

        IconButton {
            objectName: "closeSettings"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 10
            icon: "close"
            tip: "Cerrar"
            onClicked: dialog.controller.close()
        }
    }

    // The pages read the dialog's controller; Qt 6.4's Loader cannot make components bound to
    // their file.
    // qmllint disable unqualified
    Component {
        id: generalPage

        GeneralPage {
            settings: dialog.controller.general
        }
    }
    Component {
        id: teamPage

        TeamPage {
            settings: dialog.controller.team
        }
    }
    Component {
        id: modulesPage

        ModulesPage {
            settings: dialog.controller.modules
        }
    }
    Component {
        id: connectorsPage

        ConnectorsPage {
            settings: dialog.controller.connectors
        }
    }
    Component {
        id: accountPage

        AccountPage {
            settings: dialog.controller.account
            onSignOutRequested: dialog.controller.signOut()
        }
    }
    Component {
        id: placeholder

        Item {}
    }
    // qmllint enable unqualified
}
