pragma ComponentBehavior: Bound

import QtQuick
import Tolvin.Ui
import Tolvin.Signup

// After the school is made: what takes the owner's time, then where the students' data lives.
AgentLead {
    id: page

    required property SignupFlow flow
    readonly property bool sourcesShown: page.flow.goal !== ""

    objectName: "goalPage"
    title: page.sourcesShown ? "¿Dónde tienes hoy los datos de tus alumnos?" : "¿Qué te quita más tiempo hoy?"
    busy: page.flow.phase === "finishing"

    Repeater {
        model: page.sourcesShown ? page.flow.sources : page.flow.goals

        Rectangle {
            id: option

            required property string value
            required property string label
            required property string hint

            objectName: "choice_" + value
            width: page.width
            height: texts.implicitHeight + 24
            radius: 14
            color: hover.hovered && option.enabled ? Theme.divider : "transparent"
            border.width: 1
            border.color: Theme.divider
            enabled: page.flow.phase === "goal"
            opacity: enabled ? 1 : 0.6
            activeFocusOnTab: enabled

            function choose() {
                if (page.sourcesShown)
                    page.flow.chooseSource(option.value);
                else
                    page.flow.chooseGoal(option.value);
            }

            Keys.onSpacePressed: option.choose()
            Keys.onReturnPressed: option.choose()
            Accessible.role: Accessible.Button
            Accessible.name: option.label
            Accessible.description: option.hint
            Accessible.onPressAction: option.choose()

            FocusRing {
                anchors.fill: parent
                visible: option.activeFocus
                radius: 14
            }
            Column {
                id: texts

                x: 16
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 32
                spacing: 2

                Text {
                    width: parent.width
                    wrapMode: Text.WordWrap
                    text: option.label
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                }
                Text {
                    width: parent.width
                    visible: option.hint !== ""
                    wrapMode: Text.WordWrap
                    text: option.hint
                    color: Theme.mutedText
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                }
            }
            HoverHandler {
                id: hover

                cursorShape: Qt.PointingHandCursor
            }
            TapHandler {
                onTapped: option.choose()
            }
        }
    }
}
