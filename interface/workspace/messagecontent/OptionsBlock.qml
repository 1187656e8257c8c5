pragma ComponentBehavior: Bound

import QtQuick
import Tolvin.Ui
import Tolvin.MessageContent

// Quick replies: each label, clicked, is the next thing the user says.
Flow {
    id: options

    // What the block may do; offered by the answer's document.
    required property MessageActions actions

    required property var payload
    required property string payloadState
    readonly property bool wide: false
    // The pills side by side: never read from the flow's own layout, which follows its width.
    readonly property real naturalWidth: {
        let sum = 0;
        for (let i = 0; i < pills.count; ++i) {
            const pill = pills.itemAt(i);
            if (pill)
                sum += pill.implicitWidth + (i > 0 ? options.spacing : 0);
        }
        return sum;
    }

    objectName: "optionsBlock"
    width: parent ? parent.width : 0
    // Laid out and drawn by the answer's column only when true.
    readonly property bool shown: options.payloadState === "ok"
    height: options.shown ? implicitHeight : 0
    spacing: 6

    Repeater {
        id: pills

        model: options.payloadState === "ok" ? options.payload.labels : []

        delegate: PillButton {
            required property string modelData

            objectName: "option-" + modelData
            kind: "outline"
            implicitHeight: 32
            text: modelData
            onClicked: options.actions.send(modelData)
        }
    }
}
