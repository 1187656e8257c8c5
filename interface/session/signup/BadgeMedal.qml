import QtQuick
import QtQuick.Shapes

// A badge's hexagon medal: the ring in its rarity's colour around its fill, and the badge's first
// letter in the middle, drawn in a 48-unit box.
Item {
    id: medal

    property color ring
    property color fill
    property string initial
    property real size: 48

    implicitWidth: medal.size
    implicitHeight: medal.size

    Shape {
        anchors.fill: parent
        scale: medal.size / 48
        transformOrigin: Item.TopLeft

        ShapePath {
            strokeWidth: 3
            strokeColor: medal.ring
            fillColor: medal.fill
            joinStyle: ShapePath.RoundJoin

            PathSvg {
                path: "M24 3 42 13.5v21L24 45 6 34.5v-21z"
            }
        }
    }
    Text {
        // Its baseline sits at 29.5 of the 48 units.
        x: (medal.width - width) / 2
        y: 29.5 * medal.size / 48 - baselineOffset
        text: medal.initial
        color: medal.ring
        font.family: "Inter"
        font.pixelSize: 15 * medal.size / 48
        font.weight: Font.Bold
    }
}
