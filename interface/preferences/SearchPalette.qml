pragma ComponentBehavior: Bound

import QtQuick
import Tolvin.Ui
import Tolvin.Preferences

// The search palette: a box near the top of the window over a darkened backdrop, the field, the
// scope chips and the items found by group. The keys act from the field, which keeps the focus.
// Its id is not "palette": inside a delegate an item's own palette property would hide it.
Item {
    id: finder

    required property SearchPaletteModel model

    objectName: "searchPalette"

    Component.onCompleted: field.focusInput()

    Rectangle {
        objectName: "searchBackdrop"
        anchors.fill: parent
        color: Theme.backdrop

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            onClicked: finder.model.close()
            onWheel: wheel => wheel.accepted = true
        }
    }

    Rectangle {
        id: box

        objectName: "searchBox"
        anchors.horizontalCenter: parent.horizontalCenter
        y: Math.round(parent.height * 0.14)
        width: Math.min(640, parent.width - 32)
        height: Math.min(540, parent.height - y - 16, top.height + results.contentHeight + 16
                         + (emptyLine.visible ? emptyLine.height : 0))
        radius: 16
        color: Theme.surface
        border.width: 1
        border.color: Theme.divider
        clip: true

        Accessible.role: Accessible.Dialog
        Accessible.name: "Buscar"

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
        }

        Column {
            id: top

            width: parent.width
            padding: 12
            spacing: 10

            TextBox {
                id: field

                objectName: "searchField"
                width: parent.width - 24
                leadingIcon: "search"
                label: "Buscar"
                placeholder: "Buscar mensajes, agentes, rutinas…"
                trailingWidth: 28
                onTextChanged: finder.model.query = field.text
                onEscaped: finder.model.close()
                onAccepted: finder.model.activate(finder.model.selected)
                onKeyPressed: event => {
                    if (event.key === Qt.Key_Down) {
                        finder.model.move(1);
                        event.accepted = true;
                    } else if (event.key === Qt.Key_Up) {
                        finder.model.move(-1);
                        event.accepted = true;
                    } else if ((event.modifiers & Qt.ControlModifier) && event.key >= Qt.Key_1
                               && event.key <= Qt.Key_9) {
                        event.accepted = finder.model.openAgent(event.key - Qt.Key_0);
                    }
                }

                PulsingDot {
                    objectName: "searchingDot"
                    anchors.centerIn: parent
                    width: 8
                    height: 8
                    visible: finder.model.searching
                    Accessible.name: "Buscando"
                }
            }
            Flow {
                width: parent.width - 24
                spacing: 6

                Repeater {
                    model: finder.model.scopes

                    delegate: Rectangle {
                        id: chip

                        required property var modelData
                        readonly property bool current: finder.model.scope === chip.modelData.id

                        objectName: "scope-" + chip.modelData.id
                        width: chipText.implicitWidth + 20
                        height: 26
                        radius: 13
                        color: chip.current ? Theme.text : "transparent"
                        border.width: chip.current ? 0 : 1
                        border.color: Theme.divider

                        Accessible.role: Accessible.RadioButton
                        Accessible.name: chip.modelData.label
                        Accessible.checkable: true
                        Accessible.checked: chip.current
                        Accessible.onPressAction: finder.model.scope = chip.modelData.id

                        Text {
                            id: chipText

                            anchors.centerIn: parent
                            text: chip.modelData.label
                            color: chip.current ? Theme.background : Theme.text
                            font.family: Theme.fontFamily
                            font.pixelSize: 12
                        }
                        HoverHandler {
                            cursorShape: Qt.PointingHandCursor
                        }
                        TapHandler {
                            onTapped: {
                                finder.model.scope = chip.modelData.id;
                                field.focusInput();
                            }
                        }
                    }
                }
            }
        }

        Text {
            id: emptyLine

            objectName: "searchEmpty"
            anchors.top: top.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            topPadding: 18
            bottomPadding: 24
            visible: finder.model.emptyText !== ""
            text: finder.model.emptyText
            color: Theme.mutedText
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }

        ListView {
            id: results

            objectName: "searchResults"
            anchors.top: top.bottom
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 8
            width: parent.width
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: finder.model
            currentIndex: finder.model.selected
            highlightFollowsCurrentItem: false
            // The selected row is brought into sight only as far as needed.
            onCurrentIndexChanged: results.positionViewAtIndex(results.currentIndex, ListView.Contain)

            delegate: SearchRow {
                width: results.width
                onHovered: finder.model.selected = index
                onChosen: finder.model.activate(index)
            }
        }
    }
}
