pragma ComponentBehavior: Bound

import QtQuick
import Tolvin.Ui

// Rounds a picture's corners by painting, over each, what lies outside the arc in the colour of the
// ground behind it: cheaper than a layer and mask per picture, and smooth at the edge.
Item {
    id: corners

    property real radius: 12
    property color ground: Theme.surface

    Repeater {
        model: 4

        delegate: Canvas {
            id: corner

            required property int index

            width: corners.radius
            height: corners.radius
            x: corner.index === 1 || corner.index === 2 ? corners.width - width : 0
            y: corner.index >= 2 ? corners.height - height : 0
            // The top-left corner drawn, turned for the others.
            rotation: corner.index * 90
            renderStrategy: Canvas.Cooperative

            onPaint: {
                const context = corner.getContext("2d");
                context.reset();
                context.fillStyle = corners.ground;
                context.beginPath();
                context.moveTo(0, 0);
                context.lineTo(corner.width, 0);
                context.arc(corner.width, corner.height, corner.width, -Math.PI / 2, Math.PI, true);
                context.lineTo(0, 0);
                context.closePath();
                context.fill();
            }

            Connections {
                target: corners
                function onGroundChanged() {
                    corner.requestPaint();
                }
                function onRadiusChanged() {
                    corner.requestPaint();
                }
            }
        }
    }
}
