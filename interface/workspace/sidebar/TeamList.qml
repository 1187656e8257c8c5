import QtQuick
import QtQuick.Controls.Basic
import Tolvin.Ui
import Tolvin.Sidebar

// Every active teammate, most recently talked-to first. Rows select their channel, open the
// teammate menu on a right click, and are dragged onto the favourites strip to pin; a pin dropped
// here is unpinned. Not a bound file: Qt 6.4 cannot make these rows from bound components.
ListView {
    id: list

    required property TeamListModel teamList
    // Shows its drop zone while a row is dragged.
    required property FavouritesModel favourites

    signal channelSelected(string key)
    // A right click on a row, at a point of the window.
    signal menuRequested(string teammateId, bool pinned, point at)
    // A drag value dropped on the list.
    signal dropped(string dragValue)
    signal creatorRequested
    signal editorRequested(string teammateId)

    objectName: "teamList"
    clip: true
    // Rows are dragged, so the list scrolls only by wheel.
    interactive: false
    boundsBehavior: Flickable.StopAtBounds
    model: list.teamList

    WheelHandler {
        onWheel: event => list.flick(0, event.angleDelta.y * 8)
    }

    DropArea {
        objectName: "teamListDrop"
        anchors.fill: parent
        keys: ["text/tlv-teammate"]
        onDropped: dropEvent => list.dropped(dropEvent.source ? dropEvent.source.dragValue : "")
    }

    footer: Item {
        width: ListView.view ? ListView.view.width : 0
        height: 56

        Rectangle {
            objectName: "newTeammate"
            anchors.fill: parent
            anchors.margins: 8
            radius: 10
            color: "transparent"
            border.width: 1
            border.color: Theme.divider

            Accessible.role: Accessible.Button
            Accessible.name: "Nuevo agente"
            // qmllint disable unqualified
            Accessible.onPressAction: list.creatorRequested()
            // qmllint enable unqualified

            Row {
                anchors.centerIn: parent
                spacing: 6

                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "plus"
                    size: 14
                    color: Theme.mutedText
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Nuevo agente"
                    color: Theme.mutedText
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                }
            }
            TapHandler {
                // qmllint disable unqualified
                onTapped: list.creatorRequested()
                // qmllint enable unqualified
            }
        }
    }

    delegate: Rectangle {
        id: row

        required property string teammateId
        required property string name
        required property string paletteColor
        required property bool golden
        required property bool pinned
        required property string timeLabel
        required property string preview
        required property bool running
        required property int unseen
        required property bool active

        readonly property string dragValue: "list:" + row.teammateId

        objectName: "team-" + row.teammateId
        width: ListView.view ? ListView.view.width : 0
        height: 56
        radius: 10
        color: row.active ? Theme.divider : hover.hovered ? Theme.background : "transparent"

        Accessible.role: Accessible.Button
        Accessible.name: row.name
        // qmllint disable unqualified
        Accessible.onPressAction: list.channelSelected(row.teammateId)
        // qmllint enable unqualified
        // Tab reaches each row; Enter or Space opens it, the menu key opens its menu.
        activeFocusOnTab: true
        // qmllint disable unqualified
        Keys.onReturnPressed: list.channelSelected(row.teammateId)
        Keys.onEnterPressed: list.channelSelected(row.teammateId)
        Keys.onSpacePressed: list.channelSelected(row.teammateId)
        Keys.onMenuPressed: list.menuRequested(row.teammateId, row.pinned, row.mapToItem(null, 40, row.height / 2))
        // qmllint enable unqualified
        border.width: row.activeFocus ? 2 : 0
        border.color: Theme.accent

        Item {
            id: face

            anchors.left: parent.left
            anchors.leftMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            width: 34
            height: 34

            AgentAvatar {
                anchors.fill: parent
                color: row.paletteColor
                seed: row.teammateId
                golden: row.golden
                size: 34
            }
            StatusDot {
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.rightMargin: -4
                anchors.topMargin: -3
                running: row.running
                unseen: row.unseen
            }
        }
        Text {
            id: title

            anchors.left: face.right
            anchors.leftMargin: 10
            anchors.right: side.left
            anchors.rightMargin: 6
            y: 10
            elide: Text.ElideRight
            text: row.name
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: 14
            font.weight: Font.DemiBold
            // A name cut short shows whole on hover.
            ToolTip.visible: title.truncated && hover.hovered && !gearHover.hovered
            ToolTip.text: row.name
            ToolTip.delay: 500
        }
        Text {
            anchors.left: title.left
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.top: title.bottom
            anchors.topMargin: 2
            elide: Text.ElideRight
            text: row.preview
            color: Theme.mutedText
            font.family: Theme.fontFamily
            font.pixelSize: 12
        }
        Item {
            id: side

            anchors.right: parent.right
            anchors.rightMargin: 10
            y: 8
            width: Math.max(time.implicitWidth, 22)
            height: 22

            Text {
                id: time

                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: !hover.hovered
                text: row.timeLabel
                color: Theme.mutedText
                font.family: Theme.fontFamily
                font.pixelSize: 11
            }
            Item {
                objectName: "teamGear-" + row.teammateId
                anchors.right: parent.right
                width: 22
                height: 22
                visible: hover.hovered

                Accessible.role: Accessible.Button
                Accessible.name: "Ajustes de " + row.name
                // qmllint disable unqualified
                Accessible.onPressAction: list.editorRequested(row.teammateId)
                // qmllint enable unqualified
                ToolTip.visible: gearHover.hovered
                ToolTip.text: "Ajustes"

                HoverHandler {
                    id: gearHover
                }
                Icon {
                    anchors.centerIn: parent
                    name: "gear"
                    size: 15
                    color: Theme.mutedText
                }
                TapHandler {
                    // qmllint disable unqualified
                    onTapped: list.editorRequested(row.teammateId)
                    // qmllint enable unqualified
                }
            }
        }

        HoverHandler {
            id: hover
        }
        TapHandler {
            acceptedButtons: Qt.LeftButton
            // qmllint disable unqualified
            onTapped: list.channelSelected(row.teammateId)
            // qmllint enable unqualified
        }
        TapHandler {
            acceptedButtons: Qt.RightButton
            onTapped: (point, button) => {
                list.menuRequested(row.teammateId, row.pinned, row.mapToItem(null, point.position.x, point.position.y));
            }
        }

        Item {
            id: ghost

            readonly property string dragValue: row.dragValue

            width: row.width
            height: row.height
            Drag.active: rowDrag.active
            Drag.keys: ["text/tlv-teammate"]
            Drag.source: ghost
            Drag.hotSpot.x: 20
            Drag.hotSpot.y: height / 2
        }
        DragHandler {
            id: rowDrag

            target: ghost
            onActiveChanged: {
                // qmllint disable unqualified
                list.favourites.dropZone = rowDrag.active;
                // qmllint enable unqualified
                if (!rowDrag.active) {
                    ghost.Drag.drop();
                    ghost.x = 0;
                    ghost.y = 0;
                }
            }
        }
    }
}
