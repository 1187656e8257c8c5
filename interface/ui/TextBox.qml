import QtQuick
import Tolvin.Ui

// A one-line text field with a label for screen readers, a placeholder and room on the right for a
// trailing control (`trailing`).
Rectangle {
    id: box

    property alias text: input.text
    property alias echoMode: input.echoMode
    property alias inputMethodHints: input.inputMethodHints
    property alias input: input
    property string label
    property string placeholder
    property real trailingWidth: 0
    // An icon drawn inside the field, before the text.
    property string leadingIcon: ""
    default property alias trailing: trailingArea.data

    signal accepted
    signal escaped
    // Every other key first; set `event.accepted` to keep it from the field.
    signal keyPressed(var event)

    function focusInput() {
        input.forceActiveFocus();
    }

    implicitWidth: 288
    implicitHeight: 44
    radius: 12
    color: Theme.surface
    border.width: input.activeFocus ? 2 : 1
    border.color: input.activeFocus ? Theme.text : Theme.divider

    TextInput {
        id: input

        anchors.left: parent.left
        anchors.right: trailingArea.left
        anchors.leftMargin: box.leadingIcon !== "" ? 38 : 14
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        color: Theme.text
        selectionColor: Theme.accent
        selectedTextColor: Theme.onLight
        selectByMouse: true
        clip: true
        activeFocusOnTab: true
        font.family: Theme.fontFamily
        font.pixelSize: 14

        Accessible.role: Accessible.EditableText
        Accessible.name: box.label

        // The caret blinks while the field is being used and holds still ten seconds after the last
        // key or move, as the desktop's own fields do: each blink is a frame drawn. A component of
        // its own, so the field is reached by its id.
        // qmllint disable unqualified
        cursorDelegate: Rectangle {
            id: caret

            property bool lit: true
            property int blinks: 0
            // The desktop's flash time; 0 keeps the caret still.
            readonly property var hints: Qt.styleHints
            readonly property int halfPeriod: caret.hints.cursorFlashTime / 2

            width: 1
            color: input.color
            opacity: caret.lit ? 1 : 0

            function wake() {
                caret.lit = true;
                caret.blinks = 0;
                if (blink.running)
                    blink.restart();
            }

            Connections {
                target: input

                function onTextChanged() {
                    caret.wake();
                }
                function onCursorPositionChanged() {
                    caret.wake();
                }
                function onActiveFocusChanged() {
                    caret.wake();
                }
            }
            Timer {
                id: blink

                interval: Math.max(caret.halfPeriod, 1)
                repeat: true
                running: caret.halfPeriod > 0 && input.activeFocus && caret.visible
                         && caret.blinks < 10000 / Math.max(caret.halfPeriod, 1)
                onTriggered: {
                    caret.lit = !caret.lit;
                    caret.blinks += 1;
                }
                onRunningChanged: if (!blink.running)
                    caret.lit = true
            }
        }
        // qmllint enable unqualified

        onAccepted: box.accepted()
        // One handler for every key: a specific one (Escape's, say) would take its key first.
        Keys.onPressed: event => {
            box.keyPressed(event);
            if (!event.accepted && event.key === Qt.Key_Escape) {
                box.escaped();
                event.accepted = true;
            }
        }
        Text {
            anchors.fill: parent
            verticalAlignment: Text.AlignVCenter
            visible: input.text.length === 0
            text: box.placeholder
            color: Theme.mutedText
            font: input.font
            elide: Text.ElideRight
        }
    }

    Icon {
        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        visible: box.leadingIcon !== ""
        name: box.leadingIcon
        size: 16
        color: Theme.mutedText
    }

    Item {
        id: trailingArea

        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        width: box.trailingWidth
        height: parent.height
    }
}
