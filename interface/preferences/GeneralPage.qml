pragma ComponentBehavior: Bound

import QtQuick
import Tolvin.Ui
import Tolvin.Preferences

// "General": the look, the notices, launch at login, the version and its updates, the shortcut.
Column {
    id: page

    required property GeneralSettings settings
    readonly property bool mac: Qt.platform.os === "osx"

    objectName: "generalPage"
    spacing: 0

    SectionHeading {
        width: parent.width
        title: "Apariencia"
        note: page.mac ? "Cómo se ve la app en este Mac." : "Cómo se ve la app en este ordenador."
    }
    Item {
        width: parent.width
        height: 16
    }
    Row {
        id: tiles

        width: parent.width
        spacing: 10

        Repeater {
            model: [{
                    id: "light",
                    label: "Claro",
                    icon: "sun"
                }, {
                    id: "dark",
                    label: "Oscuro",
                    icon: "moon"
                }, {
                    id: "system",
                    label: "Sistema",
                    icon: "monitor"
                }]

            delegate: Rectangle {
                id: tile

                required property var modelData
                readonly property bool chosen: page.settings.preference === tile.modelData.id

                objectName: "themeTile-" + tile.modelData.id
                width: (tiles.width - 2 * tiles.spacing) / 3
                height: 76
                radius: 12
                color: tile.chosen ? Theme.background : Theme.surface
                border.width: tile.chosen ? 2 : 1
                border.color: tile.chosen ? Theme.text : Theme.divider
                activeFocusOnTab: true

                Accessible.role: Accessible.RadioButton
                Accessible.name: tile.modelData.label
                Accessible.checkable: true
                Accessible.checked: tile.chosen
                Accessible.onPressAction: page.settings.choosePreference(tile.modelData.id)
                Keys.onSpacePressed: page.settings.choosePreference(tile.modelData.id)
                Keys.onReturnPressed: page.settings.choosePreference(tile.modelData.id)

                Column {
                    anchors.centerIn: parent
                    spacing: 8

                    Icon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: tile.modelData.icon
                        size: 20
                        color: tile.chosen ? Theme.text : Theme.mutedText
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: tile.modelData.label
                        color: Theme.text
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                        font.weight: tile.chosen ? Font.DemiBold : Font.Normal
                    }
                }
                FocusRing {
                    anchors.fill: parent
                    radius: 12
                    visible: tile.activeFocus
                }
                HoverHandler {
                    cursorShape: Qt.PointingHandCursor
                }
                TapHandler {
                    onTapped: page.settings.choosePreference(tile.modelData.id)
                }
            }
        }
    }
    Item {
        width: parent.width
        height: 12
    }
    Rectangle {
        width: parent.width
        height: 1
        color: Theme.divider
    }

    SettingRow {
        width: parent.width
        title: "Notificaciones"
        note: "Aviso del sistema cuando un agente termine una tarea."

        ToggleSwitch {
            objectName: "notificationsSwitch"
            label: "Notificaciones"
            checked: page.settings.notifications
            onToggled: page.settings.toggleNotifications()
        }
    }
    SettingRow {
        width: parent.width
        title: "Abrir al iniciar sesión"
        note: page.mac ? "Que el equipo esté listo al encender el Mac." : "Que el equipo esté listo al encender el ordenador."

        ToggleSwitch {
            objectName: "launchSwitch"
            label: "Abrir al iniciar sesión"
            enabled: page.settings.launchAvailable
            checked: page.settings.launchAtLogin
            onToggled: page.settings.toggleLaunchAtLogin()
        }
    }
    SettingRow {
        width: parent.width
        title: "Versión " + page.settings.version
        note: page.settings.updateNote

        PillButton {
            objectName: "updateButton"
            kind: "outline"
            implicitHeight: 32
            text: page.settings.updateLabel
            enabled: page.settings.updateEnabled
            onClicked: page.settings.runUpdate()
        }
    }
    SettingRow {
        width: parent.width
        divided: false
        title: "Atajo global"
        note: "Abre Tolvin Agents desde cualquier app (y lo esconde si ya está delante)."

        Rectangle {
            objectName: "shortcutCap"
            width: capText.implicitWidth + 20
            height: 28
            radius: 6
            color: Theme.background
            border.width: 1
            border.color: Theme.divider

            Accessible.role: Accessible.StaticText
            Accessible.name: "Atajo global: " + capText.text

            Text {
                id: capText

                anchors.centerIn: parent
                text: page.mac ? "⌥ Espacio" : "Alt Espacio"
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: 12
                font.weight: Font.Medium
            }
        }
    }
}
