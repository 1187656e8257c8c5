import QtQuick
import Tolvin.Ui

// The general agent asking: its face, a short lead in grey and the question in large type; what
// the step offers goes under it.
Column {
    id: lead

    property string lead
    property string title
    // A spinner beside the title while something runs.
    property bool busy: false
    default property alias body: content.data

    spacing: 12

    AgentAvatar {
        color: "neutral"
        seed: "signup"
        size: 34
    }
    Text {
        width: parent.width
        visible: text !== ""
        wrapMode: Text.WordWrap
        text: lead.lead
        color: Theme.mutedText
        font.family: Theme.fontFamily
        font.pixelSize: 13
    }
    Row {
        width: parent.width
        spacing: 10

        PulsingDot {
            visible: lead.busy
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            objectName: "signupTitle"
            width: parent.width - (lead.busy ? 30 : 0)
            wrapMode: Text.WordWrap
            text: lead.title
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: 26
            font.weight: Font.Bold
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
    }
    Item {
        width: 1
        height: 8
    }
    Column {
        id: content

        width: parent.width
        spacing: 10
    }
}
