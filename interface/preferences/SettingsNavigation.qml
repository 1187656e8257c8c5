pragma ComponentBehavior: Bound

import QtQuick
import Tolvin.Ui
import Tolvin.Preferences

// The settings dialog's sections, "Ajustes" above them; the one shown is highlighted.
Rectangle {
    id: navigation

    required property SettingsController controller

    color: Theme.background

    Rectangle {
        anchors.right: parent.right
        width: 1
        height: parent.height
        color: Theme.divider
    }

    Column {
        anchors.fill: parent
        anchors.margins: 12
        anchors.topMargin: 20
        spacing: 2

        Text {
            leftPadding: 10
            bottomPadding: 10
            text: "Ajustes"
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: 16
            font.weight: Font.DemiBold
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        Repeater {
            model: navigation.controller.sections

            delegate: Rectangle {
                id: entry

                required property var modelData
                readonly property bool current: navigation.controller.section === entry.modelData.id

                objectName: "settingsSection-" + entry.modelData.id
                width: parent.width
                height: 34
                radius: 8
                color: entry.current ? Theme.divider : hover.hovered ? Theme.surface : "transparent"
                activeFocusOnTab: true

                Accessible.role: Accessible.PageTab
                Accessible.name: entry.modelData.label
                Accessible.selectable: true
                Accessible.selected: entry.current
                Accessible.onPressAction: navigation.controller.select(entry.modelData.id)
                Keys.onSpacePressed: navigation.controller.select(entry.modelData.id)
                Keys.onReturnPressed: navigation.controller.select(entry.modelData.id)

                Row {
                    anchors.left: parent.left
                    anchors.leftMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 10

                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: entry.modelData.icon
                        size: 16
                        color: entry.current ? Theme.text : Theme.mutedText
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: entry.modelData.label
                        color: Theme.text
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                        font.weight: entry.current ? Font.DemiBold : Font.Normal
                    }
                }
                FocusRing {
                    anchors.fill: parent
                    radius: 8
                    visible: entry.activeFocus
                }
                HoverHandler {
                    id: hover

                    cursorShape: Qt.PointingHandCursor
                }
                TapHandler {
                    onTapped: navigation.controller.select(entry.modelData.id)
                }
            }
        }
    }
}
