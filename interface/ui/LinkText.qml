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
    Keys.onSpacePressed: link.clicked()
    Keys.onReturnPressed: link.clicked()
    Keys.onEnterPressed: link.clicked()

    Accessible.role: Accessible.Link
    Accessible.name: link.text
    Accessible.onPressAction: if (link.enabled)
        link.clicked()

    FocusRing {
        anchors.fill: parent
        visible: link.activeFocus
        radius: 4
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
