pragma ComponentBehavior: Bound

import QtQuick
import Tolvin.Ui
import Tolvin.Signup

// The questions' header (back, one bar per step, "Ya tengo cuenta"), or the wordmark once the
// questions are answered.
Item {
    id: header

    required property SignupFlow flow
    readonly property bool asking: header.flow.phase === "questions"

    implicitHeight: 64

    IconButton {
        objectName: "signupBack"
        visible: header.asking
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        width: 36
        height: 36
        icon: "arrow-left"
        iconSize: 18
        tip: "Volver"
        onClicked: header.flow.back()
    }

    Row {
        objectName: "signupProgress"
        visible: header.asking
        anchors.centerIn: parent
        spacing: 6

        Repeater {
            model: header.flow.progressSteps

            Rectangle {
                required property int index

                width: 36
                height: 4
                radius: 2
                color: index < header.flow.stepPosition ? Theme.text
                                                        : index === header.flow.stepPosition ? Theme.mutedText
                                                                                            : Theme.divider
                Accessible.role: Accessible.ProgressBar
                Accessible.name: "Paso " + (index + 1) + " de " + header.flow.totalSteps
            }
        }
    }

    LinkText {
        objectName: "haveAccount"
        visible: header.asking && !header.flow.startedSignedIn
        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        text: "Ya tengo cuenta"
        color: Theme.mutedText
        onClicked: header.flow.haveAccount()
    }

    Wordmark {
        visible: !header.asking
        anchors.centerIn: parent
        size: 24
    }
}
