import QtQuick
import Tolvin.Ui

// Media and listings, until their renderers are drawn: a quiet card naming what is there.
Rectangle {
    id: placeholder

    required property string kind
    readonly property bool wide: false
    readonly property var names: ({
            "image": "Imagen",
            "video": "Vídeo",
            "audio": "Audio",
            "gallery": "Galería",
            "listing": "Listado"
        })

    objectName: "placeholder-" + placeholder.kind
    width: Math.min(parent ? parent.width : 0, 260)
    implicitWidth: 260
    height: 40
    radius: 10
    color: "transparent"
    border.width: 1
    border.color: Theme.divider

    Text {
        anchors.centerIn: parent
        text: placeholder.names[placeholder.kind] ?? ""
        color: Theme.mutedText
        font.family: Theme.fontFamily
        font.pixelSize: 12
    }
}
