import QtQuick
import Tolvin.Ui
import Tolvin.Workspace

// Quick replies: each label, clicked, is the next thing the user says.
Flow {
    id: options

    required property var payload
    required property string payloadState
    readonly property bool wide: false

    objectName: "optionsBlock"
    width: parent ? parent.width : 0
    visible: options.payloadState === "ok"
    height: visible ? implicitHeight : 0
    spacing: 6

    Repeater {
        model: options.payloadState === "ok" ? options.payload.labels : []

        delegate: PillButton {
            required property string modelData

            objectName: "option-" + modelData
            kind: "outline"
            implicitHeight: 32
            text: modelData
            onClicked: RootController.workspace.conversation.send(modelData)
        }
    }
}
