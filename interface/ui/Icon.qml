import QtQuick
import QtQuick.Shapes
import Tolvin.Ui

// A small line icon of our own, drawn on a 24-unit grid and scaled to `size`.
Item {
    id: icon

    property string name
    property color color: Theme.text
    property real size: 18

    readonly property var paths: ({
            "back": "M15 18 L9 12 L15 6",
            "menu": "M4 6 L20 6 M4 12 L20 12 M4 18 L20 18",
            "arrow-left": "M19 12 L5 12 M11 18 L5 12 L11 6",
            "eye": "M2 12 C5 6 19 6 22 12 C19 18 5 18 2 12 Z M15 12 A3 3 0 1 1 9 12 A3 3 0 1 1 15 12",
            "eye-off": "M2 12 C5 6 19 6 22 12 C19 18 5 18 2 12 Z M15 12 A3 3 0 1 1 9 12 A3 3 0 1 1 15 12 M4 4 L20 20",
            "refresh": "M20 12 A8 8 0 1 1 17.66 6.34 M20 4 L20 9 L15 9",
            "external": "M14 4 L20 4 L20 10 M20 4 L11 13 M18 14 L18 20 L4 20 L4 6 L10 6",
            "search": "M16.5 16.5 L21 21 M18 11 A7 7 0 1 1 4 11 A7 7 0 1 1 18 11",
            "close": "M6 6 L18 18 M18 6 L6 18",
            "check": "M5 12 L10 17 L19 7",
            "gear": "M15 12 A3 3 0 1 1 9 12 A3 3 0 1 1 15 12 M12 2 L12 5 M12 19 L12 22 M2 12 L5 12 M19 12 L22 12 M4.9 4.9 L7 7 M17 17 L19.1 19.1 M4.9 19.1 L7 17 M17 7 L19.1 4.9",
            "logout": "M15 4 L19 4 L19 20 L15 20 M10 8 L6 12 L10 16 M6 12 L15 12",
            "bolt": "M13 2 L4 14 L12 14 L11 22 L20 10 L12 10 Z",
            "plus": "M12 5 L12 19 M5 12 L19 12",
            "trash": "M4 7 L20 7 M9 7 L9 4 L15 4 L15 7 M6 7 L7 20 L17 20 L18 7 M10 11 L10 16 M14 11 L14 16",
            "clock": "M21 12 A9 9 0 1 1 3 12 A9 9 0 1 1 21 12 M12 7 L12 12 L15 14",
            "send": "M12 19 L12 5 M6 11 L12 5 L18 11",
            "arrow-down": "M12 5 L12 19 M6 13 L12 19 L18 13",
            "thumb-up": "M7 11 L7 20 L4 20 L4 11 Z M7 11 L11 3 C13 3 14 4 14 6 L13 10 L19 10 C20.5 10 21 11 20.8 12.5 L19.5 18.5 C19.2 19.5 18.5 20 17.5 20 L7 20",
            "thumb-down": "M7 13 L7 4 L4 4 L4 13 Z M7 13 L11 21 C13 21 14 20 14 18 L13 14 L19 14 C20.5 14 21 13 20.8 11.5 L19.5 5.5 C19.2 4.5 18.5 4 17.5 4 L7 4",
            "stop": "M7 7 L17 7 L17 17 L7 17 Z",
            "compose": "M4 20 L8 19 L19 8 L16 5 L5 16 Z M14 7 L17 10",
            "plug": "M9 2 L9 7 M15 2 L15 7 M6 7 L18 7 L18 11 A6 6 0 0 1 6 11 Z M12 17 L12 22",
            "paperclip": "M20 11.5 L12.5 19 A5 5 0 0 1 5.5 12 L13.5 4 A3.5 3.5 0 0 1 18.5 9 L10.5 17 A2 2 0 0 1 7.5 14 L14.5 7",
            "mic": "M12 3 A3 3 0 0 1 15 6 L15 11 A3 3 0 0 1 9 11 L9 6 A3 3 0 0 1 12 3 Z M5.5 11 A6.5 6.5 0 0 0 18.5 11 M12 17.5 L12 21",
            "sheet": "M4 4 L20 4 L20 20 L4 20 Z M4 9 L20 9 M4 14.5 L20 14.5 M10 4 L10 20",
            "document": "M6 3 L14 3 L19 8 L19 21 L6 21 Z M14 3 L14 8 L19 8 M9 13 L16 13 M9 17 L16 17",
            "play": "M8 5 L19 12 L8 19 Z",
            "pause": "M8 5 L8 19 M16 5 L16 19",
            "sliders": "M4 6 L20 6 M4 12 L20 12 M4 18 L20 18 M9 4 L9 8 M15 10 L15 14 M7 16 L7 20",
            "people": "M12 8 A3.5 3.5 0 1 1 5 8 A3.5 3.5 0 1 1 12 8 M2 20 C2 15 15 15 15 20 M16 4.5 A3.5 3.5 0 0 1 16 11.5 M18 15 C20.5 15.5 22 17 22 20",
            "grid": "M4 4 L10 4 L10 10 L4 10 Z M14 4 L20 4 L20 10 L14 10 Z M4 14 L10 14 L10 20 L4 20 Z M14 14 L20 14 L20 20 L14 20 Z",
            "person": "M21 12 A9 9 0 1 1 3 12 A9 9 0 1 1 21 12 M15 10 A3 3 0 1 1 9 10 A3 3 0 1 1 15 10 M6.5 18.5 C8 15 16 15 17.5 18.5",
            "sun": "M16 12 A4 4 0 1 1 8 12 A4 4 0 1 1 16 12 M12 2 L12 4 M12 20 L12 22 M2 12 L4 12 M20 12 L22 12 M4.9 4.9 L6.3 6.3 M17.7 17.7 L19.1 19.1 M4.9 19.1 L6.3 17.7 M17.7 6.3 L19.1 4.9",
            "moon": "M20 14.5 A8 8 0 1 1 9.5 4 A6.5 6.5 0 0 0 20 14.5 Z",
            "monitor": "M3 4 L21 4 L21 16 L3 16 Z M8 20 L16 20 M12 16 L12 20",
            "chat-plus": "M4 5 L20 5 L20 16 L10 16 L6 20 L6 16 L4 16 Z M12 7.5 L12 13.5 M9 10.5 L15 10.5",
            "instagram": "M7 3 L17 3 A4 4 0 0 1 21 7 L21 17 A4 4 0 0 1 17 21 L7 21 A4 4 0 0 1 3 17 L3 7 A4 4 0 0 1 7 3 Z M16 12 A4 4 0 1 1 8 12 A4 4 0 1 1 16 12 M17.5 6.5 L17.6 6.5",
            "facebook": "M14 22 L14 14 L17 14 L17.5 10.5 L14 10.5 L14 8 C14 7 14.5 6.5 15.5 6.5 L17.5 6.5 L17.5 3.2 C16.5 3 15.5 3 14.5 3 C11.8 3 10.2 4.7 10.2 7.6 L10.2 10.5 L7 10.5 L7 14 L10.2 14 L10.2 22",
            "bird": "M4 4 L10.5 13 L4 20 M20 4 L13.5 11 M5 4 L9 4 L20 20 L16 20 Z",
            "credit-card": "M3 6 L21 6 L21 18 L3 18 Z M3 10 L21 10 M7 14.5 L11 14.5",
            "calendar": "M4 6 L20 6 L20 20 L4 20 Z M4 10 L20 10 M8 3 L8 7 M16 3 L16 7",
            "mail": "M3 6 L21 6 L21 18 L3 18 Z M3 7 L12 13 L21 7",
            "message-circle": "M20.5 11.5 A8.5 8.5 0 0 1 8 19 L3.5 20.5 L5 16 A8.5 8.5 0 1 1 20.5 11.5 Z",
            "flag": "M6 21 L6 3.5 M6 4 L18 4 L15 8 L18 12 L6 12",
            "activity": "M3 12 L7 12 L10 5 L14 19 L17 12 L21 12",
            "dumbbell": "M6.5 7 L6.5 17 M3.5 9.5 L3.5 14.5 M17.5 7 L17.5 17 M20.5 9.5 L20.5 14.5 M6.5 12 L17.5 12",
            "workflow": "M3 3 L9 3 L9 9 L3 9 Z M15 15 L21 15 L21 21 L15 21 Z M6 9 L6 18 L15 18",
            "landmark": "M3 21 L21 21 M5 18 L19 18 M6.5 10.5 L6.5 18 M10.5 10.5 L10.5 18 M13.5 10.5 L13.5 18 M17.5 10.5 L17.5 18 M3 10 L21 10 L12 3.5 Z",
            "watch": "M17 12 A5 5 0 1 1 7 12 A5 5 0 1 1 17 12 M9 7.8 L10 3 L14 3 L15 7.8 M9 16.2 L10 21 L14 21 L15 16.2 M12 10 L12 12 L13.5 13.5",
            "radar": "M21 12 A9 9 0 1 1 3 12 A9 9 0 1 1 21 12 M16 12 A4 4 0 1 1 8 12 A4 4 0 1 1 16 12 M12 12 L18.5 5.5",
            "mountain": "M2.5 20 L9 7.5 L13 14.5 L16 10 L21.5 20 Z",
            "rocket": "M5 19 L9 15 M14 4 C18 4 20 6 20 10 L13 17 L7 11 Z M9 13 L5 13 L8 10 M11 15 L11 19 L14 16"
        })
    readonly property string path: paths[name] !== undefined ? paths[name] : ""

    implicitWidth: size
    implicitHeight: size

    Shape {
        width: 24
        height: 24
        scale: icon.size / 24
        transformOrigin: Item.TopLeft
        layer.enabled: true
        layer.samples: 4

        ShapePath {
            strokeColor: icon.color
            strokeWidth: 2
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin

            PathSvg {
                path: icon.path
            }
        }
    }
}
