pragma ComponentBehavior: Bound

import QtQuick
import Tolvin.Ui
import Tolvin.Conversation

// The last turn's failure, with a way to sign in again when the session was refused.
Rectangle {
    id: banner

    required property ConversationController conversation

    signal signInRequested

    objectName: "errorBanner"
    height: banner.conversation.errorText !== "" ? 40 : 0
    visible: height > 0
    radius: 10
    color: Theme.errorWash

    Text {
        objectName: "errorText"
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: banner.conversation.errorText
        color: Theme.error
        font.family: Theme.fontFamily
        font.pixelSize: 13
    }
    LinkText {
        objectName: "signInAgain"
        visible: banner.conversation.sessionRefused
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: "Entrar de nuevo"
        color: Theme.error
        onClicked: banner.signInRequested()
    }
}
