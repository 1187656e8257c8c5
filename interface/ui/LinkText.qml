import QtQuick
import Tolvin.Ui

// A text that acts like a link.
Text {
    id: link

    signal clicked

    color: enabled ? Theme.text : Theme.mutedText
    font.family: Theme.fontFamily
    font.pixelSize: 13
    font.underline: (hover.hovered || activeFocus) && enabled
    activeFocusOnTab: enabled
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            event.accepted = true;
            link.clicked();
        }
    }

    Accessible.role: Accessible.Link
    Accessible.name: link.text
    Accessible.onPressAction: if (link.enabled)
        link.clicked()

    Rectangle {
        anchors.fill: parent
        anchors.margins: -3
        visible: link.activeFocus
        radius: 4
        color: "transparent"
        border.width: 2
        border.color: Theme.accent
    }
    HoverHandler {
        id: hover

        cursorShape: link.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
    TapHandler {
        enabled: link.enabled
        onTapped: link.clicked()
    }
}
