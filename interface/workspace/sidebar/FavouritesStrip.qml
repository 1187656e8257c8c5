pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Tolvin.Ui
import Tolvin.Sidebar

// The pinned teammates and the Zazur Avede entry in one sideways row; pins are dragged to reorder,
// list rows are dropped on them (or on "Anclar aquí") to pin.
ListView {
    id: strip

    required property FavouritesModel favourites

    signal channelSelected(string key)
    // A right click on a pin, at a point of the window.
    signal menuRequested(string teammateId, point at)
    // A drag value dropped on the pin or drop zone at `position`.
    signal dropped(string dragValue, int position)

    objectName: "favouritesStrip"
    height: 64
    orientation: ListView.Horizontal
    spacing: 6
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    model: strip.favourites

    // The rows reach the workspace through the root controller, which this Qt's qmllint follows.
    delegate: Item {
        id: entry

        required property int index
        required property string kind
        required property string channelKey
        required property string name
        required property string paletteColor
        required property int dropPosition
        required property bool running
        required property int unseen
        required property bool active

        readonly property bool isChannel: entry.kind !== "divider" && entry.kind !== "dropZone"
        readonly property string dragValue: "strip:" + entry.channelKey

        objectName: entry.kind === "divider" ? "stripDivider" : entry.kind === "dropZone" ? "stripDropZone"
                                                                                          : "strip-" + entry.channelKey
        width: entry.kind === "divider" ? 9 : 56
        height: 64

        Rectangle {
            visible: entry.kind === "divider"
            anchors.centerIn: parent
            width: 1
            height: 36
            color: Theme.divider
        }

        Rectangle {
            anchors.fill: parent
            visible: entry.isChannel
            radius: 12
            color: entry.active ? Theme.divider : "transparent"
            // The drop target under a passing drag moves a little.
            x: drop.containsDrag ? 4 : 0
        }

        Rectangle {
            visible: entry.kind === "dropZone"
            anchors.fill: parent
            anchors.margins: 4
            radius: 10
            color: "transparent"
            border.width: 1
            border.color: Theme.mutedText

            Text {
                anchors.centerIn: parent
                width: parent.width - 6
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: entry.name
                color: Theme.mutedText
                font.family: Theme.fontFamily
                font.pixelSize: 10
            }
        }

        Item {
            id: face

            visible: entry.isChannel
            anchors.horizontalCenter: parent.horizontalCenter
            y: 4
            width: 36
            height: 36

            AgentAvatar {
                anchors.fill: parent
                color: entry.kind === "general" ? "neutral" : entry.paletteColor
                seed: entry.kind === "general" ? "tolvin-general" : entry.channelKey
                golden: entry.kind === "direct"
                size: 36
            }
            StatusDot {
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.rightMargin: -4
                anchors.topMargin: -3
                running: entry.running
                unseen: entry.unseen
            }
        }
        Text {
            visible: entry.isChannel
            anchors.top: face.bottom
            anchors.topMargin: 3
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width - 4
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            text: entry.name
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: 9
        }

        ToolTip.visible: entry.isChannel && entryHover.hovered
        ToolTip.text: entry.name
        ToolTip.delay: 500

        HoverHandler {
            id: entryHover
        }

        // The divider and the drop zone are only drawn: nothing there to read or press.
        Accessible.ignored: !entry.isChannel
        Accessible.role: entry.isChannel ? Accessible.Button : Accessible.NoRole
        Accessible.name: entry.name
        Accessible.onPressAction: if (entry.isChannel)
            strip.channelSelected(entry.channelKey)

        TapHandler {
            enabled: entry.isChannel
            acceptedButtons: Qt.LeftButton
            onTapped: strip.channelSelected(entry.channelKey)
        }
        TapHandler {
            enabled: entry.kind === "direct" || entry.kind === "pin"
            acceptedButtons: Qt.RightButton
            onTapped: (point, button) => {
                strip.menuRequested(entry.channelKey, entry.mapToItem(null, point.position.x, point.position.y));
            }
        }

        DropArea {
            id: drop

            anchors.fill: parent
            enabled: entry.dropPosition >= 0
            keys: ["text/tlv-teammate"]
            onDropped: dropEvent => {
                const value = dropEvent.source ? dropEvent.source.dragValue : "";
                strip.dropped(value, entry.dropPosition);
            }
        }

        // Pins are dragged by a stand-in that follows the pointer; the entry stays in place.
        Item {
            id: ghost

            readonly property string dragValue: entry.dragValue

            width: entry.width
            height: entry.height
            Drag.active: pinDrag.active
            Drag.keys: ["text/tlv-teammate"]
            Drag.source: ghost
            Drag.hotSpot.x: width / 2
            Drag.hotSpot.y: height / 2
        }
        DragHandler {
            id: pinDrag

            enabled: entry.kind === "pin"
            target: ghost
            onActiveChanged: {
                if (!pinDrag.active) {
                    ghost.Drag.drop();
                    ghost.x = 0;
                    ghost.y = 0;
                }
            }
        }
    }
}
