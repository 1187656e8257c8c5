import QtQuick
import QtQuick.Templates as T
import Tolvin.Ui

// Every tip of the program is the engine's one shared tool tip; placed once in the root view, this
// draws it from the theme (a rounded card in its colours and type) instead of the platform's box.
Item {
    id: tipStyle

    readonly property T.ToolTip tip: tipStyle.T.ToolTip.toolTip

    Component.onCompleted: {
        tipStyle.tip.palette.toolTipBase = Qt.binding(() => Theme.surface);
        tipStyle.tip.palette.toolTipText = Qt.binding(() => Theme.text);
        tipStyle.tip.palette.dark = Qt.binding(() => Theme.divider);
        tipStyle.tip.font.family = Theme.fontFamily;
        tipStyle.tip.font.pixelSize = 12;
        tipStyle.tip.leftPadding = 9;
        tipStyle.tip.rightPadding = 9;
        // The style's box is a rectangle; rounding it is all it lacks.
        const box = tipStyle.tip.background as Rectangle;
        if (box)
            box.radius = 6;
    }
}
