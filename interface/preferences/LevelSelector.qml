pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Tolvin.Ui

// Three buttons for an area's autonomy, "Apagado", "Preguntar" and "Auto", the current one
// highlighted: "Auto" in the strongest style, "Preguntar" in a medium grey, "Apagado" in a pale one.
Row {
    id: selector

    property string domainLabel
    property string level: "suggest"
    property bool minors: false

    signal chosen(string level)

    spacing: 0

    Repeater {
        model: [{
                id: "off",
                label: "Apagado"
            }, {
                id: "suggest",
                label: "Preguntar"
            }, {
                id: "auto",
                label: "Auto"
            }]

        delegate: Item {
            id: choice

            required property var modelData
            readonly property bool current: selector.level === choice.modelData.id
            readonly property bool blocked: selector.minors && choice.modelData.id === "auto"

            width: 78
            height: 28
            // The tip of a protected area shows on hover although its button is disabled.
            ToolTip.visible: choice.blocked && tipHover.hovered
            ToolTip.text: "Protección de menores: siempre requiere tu aprobación"

            HoverHandler {
                id: tipHover
            }

            Rectangle {
                id: face

                objectName: "level-" + choice.modelData.id
                anchors.fill: parent
                radius: 8
                enabled: selector.enabled && !choice.blocked
                opacity: choice.blocked ? 0.4 : 1
                color: !choice.current ? "transparent"
                                       : choice.modelData.id === "auto" ? Theme.text
                                       : choice.modelData.id === "suggest" ? Theme.mutedText : Theme.divider
                border.width: 1
                border.color: choice.current ? "transparent" : Theme.divider
                activeFocusOnTab: face.enabled

                Accessible.role: Accessible.RadioButton
                Accessible.name: selector.domainLabel + ": " + choice.modelData.label
                Accessible.description: choice.blocked ? choice.ToolTip.text : ""
                Accessible.checkable: true
                Accessible.checked: choice.current
                Accessible.onPressAction: if (face.enabled)
                    selector.chosen(choice.modelData.id)
                Keys.onSpacePressed: selector.chosen(choice.modelData.id)
                Keys.onReturnPressed: selector.chosen(choice.modelData.id)

                Text {
                    anchors.centerIn: parent
                    text: choice.modelData.label
                    color: choice.current && choice.modelData.id !== "off" ? Theme.background : Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                    font.weight: choice.current ? Font.DemiBold : Font.Normal
                }
                FocusRing {
                    anchors.fill: parent
                    radius: 8
                    visible: face.activeFocus
                }
                HoverHandler {
                    cursorShape: Qt.PointingHandCursor
                }
                TapHandler {
                    onTapped: selector.chosen(choice.modelData.id)
                }
            }
        }
    }
}
