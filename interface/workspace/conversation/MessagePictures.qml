pragma ComponentBehavior: Bound

import QtQuick

// A message's pictures, one under another, each at most 288 pixels high and `widest` wide.
Column {
    id: pictures

    required property var images
    required property real widest

    spacing: 6

    Repeater {
        model: pictures.images

        delegate: Image {
            required property string modelData

            readonly property real fit: implicitHeight > 288 ? 288 / implicitHeight : 1

            source: modelData
            Accessible.role: Accessible.Graphic
            Accessible.name: "Imagen"
            asynchronous: true
            fillMode: Image.PreserveAspectFit
            width: Math.min(implicitWidth * fit, pictures.widest)
            height: implicitWidth > 0 ? width * implicitHeight / implicitWidth : 0
        }
    }
}
