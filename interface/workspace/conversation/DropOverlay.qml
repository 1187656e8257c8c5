pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Shapes
import Tolvin.Ui

// What a drop will do, drawn over the view while files are dragged over it.
Rectangle {
    id: overlay

    objectName: "dropOverlay"
    radius: 18
    color: Qt.rgba(Theme.background.r, Theme.background.g, Theme.background.b, 0.92)

    Shape {
        id: dashes

        // A rounded rectangle inside the stroke.
        readonly property string outline: {
            const r = 18, w = dashes.width - 1, h = dashes.height - 1;
            return "M " + (r + 1) + " 1 L " + (w - r) + " 1 A " + r + " " + r + " 0 0 1 " + w + " " + (r + 1)
                    + " L " + w + " " + (h - r) + " A " + r + " " + r + " 0 0 1 " + (w - r) + " " + h
                    + " L " + (r + 1) + " " + h + " A " + r + " " + r + " 0 0 1 1 " + (h - r)
                    + " L 1 " + (r + 1) + " A " + r + " " + r + " 0 0 1 " + (r + 1) + " 1 Z";
        }

        anchors.fill: parent

        ShapePath {
            strokeColor: Theme.mutedText
            strokeWidth: 2
            strokeStyle: ShapePath.DashLine
            dashPattern: [4, 3]
            fillColor: "transparent"

            PathSvg {
                path: dashes.outline
            }
        }
    }
    Column {
        anchors.centerIn: parent
        spacing: 8

        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "paperclip"
            size: 30
            color: Theme.text
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Suelta para adjuntar al mensaje"
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: 16
            font.weight: Font.DemiBold
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Imágenes y PDF · máx. 5"
            color: Theme.mutedText
            font.family: Theme.fontFamily
            font.pixelSize: 12
        }
    }
}
