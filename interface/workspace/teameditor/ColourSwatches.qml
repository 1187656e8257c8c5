import QtQuick
import QtQuick.Controls.Basic
import Tolvin.Ui

// The eight agent colours as circles in palette order; the chosen one wears a ring in its colour.
Row {
    id: swatches

    property string chosen: ""

    signal picked(string name)

    spacing: 10

    // The palette's names are keys; a person reads and hears these.
    readonly property var spoken: ({
            violet: "Violeta",
            emerald: "Esmeralda",
            sky: "Celeste",
            orange: "Naranja",
            rose: "Rosa",
            teal: "Turquesa",
            fuchsia: "Fucsia",
            indigo: "Índigo"
        })

    // qmllint disable unqualified
    Repeater {
        model: AgentPalette.palette

        Item {
            id: swatch

            required property string modelData

            width: 32
            height: 32
            activeFocusOnTab: true
            objectName: "swatch-" + swatch.modelData

            ToolTip.visible: hover.hovered
            ToolTip.text: swatches.spoken[swatch.modelData] ?? swatch.modelData
            Accessible.role: Accessible.RadioButton
            Accessible.name: swatches.spoken[swatch.modelData] ?? swatch.modelData
            Accessible.checkable: true
            Accessible.checked: swatches.chosen === swatch.modelData
            Accessible.onPressAction: swatches.picked(swatch.modelData)
            Keys.onSpacePressed: swatches.picked(swatch.modelData)
            Keys.onReturnPressed: swatches.picked(swatch.modelData)

            Rectangle {
                anchors.centerIn: parent
                width: 32
                height: 32
                radius: 16
                color: "transparent"
                border.width: 2
                border.color: AgentPalette.colorOf(swatch.modelData)
                visible: swatches.chosen === swatch.modelData
            }
            Rectangle {
                anchors.centerIn: parent
                width: 24
                height: 24
                radius: 12
                color: AgentPalette.colorOf(swatch.modelData)
            }
            FocusRing {
                anchors.fill: parent
                radius: 16
                visible: swatch.activeFocus
            }
            HoverHandler {
                id: hover
            }
            TapHandler {
                onTapped: swatches.picked(swatch.modelData)
            }
        }
    }
    // qmllint enable unqualified
}
