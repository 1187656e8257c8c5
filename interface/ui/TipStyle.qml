import QtQuick
import QtQuick.Templates as T
import Tolvin.Ui

// Every tip of the program is the engine's one shared tool tip; placed once in the root view, this
// gives it the theme's colours and type instead of the platform's.
Item {
    id: style

    readonly property T.ToolTip tip: style.T.ToolTip.toolTip

    Component.onCompleted: {
        style.tip.palette.toolTipBase = Qt.binding(() => Theme.surface);
        style.tip.palette.toolTipText = Qt.binding(() => Theme.text);
        style.tip.palette.dark = Qt.binding(() => Theme.divider);
        style.tip.font.family = Theme.fontFamily;
        style.tip.font.pixelSize = 12;
    }
}
