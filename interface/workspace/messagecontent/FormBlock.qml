import QtQuick
import QtQuick.Controls.Basic
import Tolvin.Ui
import Tolvin.MessageContent

// A form an agent asks the user to fill in; sending it says the filled values as the next turn.
Rectangle {
    id: form

    // What the block may do; offered by the answer's document.
    required property MessageActions actions

    required property var payload
    required property string payloadState
    readonly property bool wide: true
    readonly property bool ok: form.payloadState === "ok"
    // Sent once, the form stays sent even when its delegate is made again.
    required property bool done
    required property var model
    property var values: ({})
    readonly property bool sent: form.done
    readonly property bool ready: form.ok && !form.sent
                                  && form.actions.formComplete(form.payload, form.values)

    function setValue(id, value) {
        const next = Object.assign({}, form.values);
        next[id] = value;
        form.values = next;
    }

    function submit() {
        const answer = form.actions.formAnswer(form.payload, form.values);
        if (answer === "")
            return;
        form.model.done = true;
        form.actions.send(answer);
    }

    objectName: "formBlock"
    width: Math.min(parent ? parent.width : 0, 448)
    implicitWidth: 448
    // Laid out and drawn by the answer's column only when true.
    readonly property bool shown: form.ok
    height: form.shown ? fields.implicitHeight + 28 : 0
    radius: 12
    color: "transparent"
    border.width: 1
    border.color: Theme.divider

    Column {
        id: fields

        anchors.fill: parent
        anchors.margins: 14
        spacing: 10

        Text {
            visible: text !== ""
            width: parent.width
            wrapMode: Text.Wrap
            text: form.ok ? form.payload.title : ""
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: 14
            font.weight: Font.Bold
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        // The controls write into the form, which this Qt's qmllint does not follow into delegates.
        // qmllint disable unqualified
        Repeater {
            model: form.ok ? form.payload.fields : []

            delegate: Column {
                id: field

                required property var modelData

                // What a screen reader reads for the field's control: its label, and whether it is needed.
                readonly property string spokenLabel: field.modelData.label + (field.modelData.required ? ", obligatorio" : "")

                width: fields.width
                spacing: 4

                Text {
                    textFormat: Text.StyledText
                    text: field.modelData.label.replace(/&/g, "&amp;").replace(/</g, "&lt;")
                          + (field.modelData.required ? " <font color=\"#e11d48\">*</font>" : "")
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                }
                ComboBox {
                    objectName: "field-" + field.modelData.id
                    Accessible.name: field.spokenLabel
                    visible: field.modelData.type === "select"
                    width: parent.width
                    enabled: !form.sent
                    model: ["—"].concat(field.modelData.options)
                    onActivated: index => form.setValue(field.modelData.id, index > 0 ? field.modelData.options[index - 1] : "")
                }
                TextArea {
                    objectName: "field-" + field.modelData.id
                    Accessible.name: field.spokenLabel
                    visible: field.modelData.type === "textarea"
                    width: parent.width
                    enabled: !form.sent
                    wrapMode: TextEdit.Wrap
                    placeholderText: field.modelData.placeholder
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    // Two rows to start with; it grows with what is written.
                    height: Math.max(implicitHeight, 2 * font.pixelSize * 1.5 + topPadding + bottomPadding)
                    background: Rectangle {
                        radius: 8
                        color: "transparent"
                        border.width: 1
                        border.color: Theme.divider
                    }
                    onTextChanged: form.setValue(field.modelData.id, text)
                }
                TextField {
                    objectName: "field-" + field.modelData.id
                    Accessible.name: field.spokenLabel
                    visible: field.modelData.type !== "select" && field.modelData.type !== "textarea"
                    width: parent.width
                    enabled: !form.sent
                    placeholderText: field.modelData.placeholder !== "" ? field.modelData.placeholder
                                                                        : field.modelData.type === "date" ? "AAAA-MM-DD" : ""
                    inputMethodHints: field.modelData.type === "number" ? Qt.ImhFormattedNumbersOnly
                                    : field.modelData.type === "date" ? Qt.ImhDate : Qt.ImhNone
                    validator: RegularExpressionValidator {
                        regularExpression: field.modelData.type === "number" ? /-?[0-9]*[.,]?[0-9]*/
                                         : field.modelData.type === "date" ? /[0-9]{0,4}(-[0-9]{0,2}(-[0-9]{0,2})?)?/ : /.*/
                    }
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    background: Rectangle {
                        radius: 8
                        color: "transparent"
                        border.width: 1
                        border.color: Theme.divider
                    }
                    onTextChanged: form.setValue(field.modelData.id, text)
                }
            }
        }
        // qmllint enable unqualified
        Item {
            width: parent.width
            height: 34

            PillButton {
                objectName: "formSubmit"
                anchors.right: parent.right
                implicitHeight: 34
                enabled: form.ready
                opacity: enabled || form.sent ? 1 : 0.45
                icon: form.sent ? "check" : ""
                text: form.sent ? "Enviado" : (form.ok ? form.payload.submitLabel : "Enviar")
                onClicked: form.submit()
            }
        }
    }
}
