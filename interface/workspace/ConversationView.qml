import QtQuick
import QtQuick.Controls.Basic
import Tolvin.Ui
import Tolvin.Workspace

// One channel: its header, the transcript with the thinking indicator, the error banner and the
// composer.
Rectangle {
    id: view

    required property ConversationController conversation
    property bool stickToBottom: true

    objectName: "conversationView"
    color: Theme.background

    function submit() {
        if (view.conversation.send(input.text)) {
            input.text = "";
            view.stickToBottom = true;
        }
    }

    Component.onCompleted: input.focusInput()

    // Header.
    Item {
        id: header

        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        height: 64

        Row {
            anchors.left: parent.left
            anchors.leftMargin: 20
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 10
            spacing: 10

            Item {
                width: 26
                height: 26

                AgentAvatar {
                    anchors.fill: parent
                    color: view.conversation.channelColor
                    seed: view.conversation.avatarId
                    golden: view.conversation.golden
                    pop: true
                    size: 26
                }
            }
            Text {
                objectName: "conversationName"
                anchors.verticalCenter: parent.verticalCenter
                text: view.conversation.channelName
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: 16
                font.weight: Font.DemiBold
            }
            Rectangle {
                visible: view.conversation.golden
                anchors.verticalCenter: parent.verticalCenter
                width: badge.implicitWidth + 12
                height: 18
                radius: 9
                color: "#fde68a"

                Text {
                    id: badge

                    anchors.centerIn: parent
                    text: "superagente"
                    color: "#78350f"
                    font.family: Theme.fontFamily
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                }
            }
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 10
            spacing: 10

            Row {
                objectName: "workingLabel"
                visible: view.conversation.working
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6

                PulsingDot {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 8
                    height: 8
                    color: "#38bdf8"
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "trabajando…"
                    color: Theme.mutedText
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                }
            }
            HeaderButton {
                objectName: "routinesButton"
                icon: "clock"
                tip: "Rutinas"
                onClicked: RootController.workspace.openRoutines()
            }
            HeaderButton {
                objectName: "newConversationButton"
                icon: "compose"
                tip: "Nueva conversación"
                onClicked: RootController.workspace.newConversation(RootController.workspace.activeKey)
            }
        }
    }

    // Transcript.
    ListView {
        id: transcript

        objectName: "transcript"
        anchors.top: header.bottom
        anchors.bottom: banner.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottomMargin: 8
        clip: true
        spacing: 10
        model: view.conversation
        boundsBehavior: Flickable.StopAtBounds

        onContentHeightChanged: if (view.stickToBottom)
            transcript.positionViewAtEnd()
        onMovementEnded: view.stickToBottom = transcript.contentHeight - (transcript.contentY + transcript.height) < 120

        delegate: Column {
            id: entry

            required property string messageId
            required property string author
            required property string text
            required property string separator
            required property bool streaming
            required property string feedbackId
            required property int rating
            required property bool lastRateable
            required property bool noteOpen

            readonly property bool mine: entry.author === "user"

            width: ListView.view ? Math.min(ListView.view.width, 768) : 0
            x: ListView.view ? (ListView.view.width - width) / 2 : 0
            spacing: 6

            Text {
                visible: entry.separator !== ""
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: entry.separator
                color: Theme.mutedText
                font.family: Theme.fontFamily
                font.pixelSize: 11
            }
            Item {
                objectName: "message-" + entry.messageId
                width: parent.width
                height: bubble.height

                Rectangle {
                    id: bubble

                    x: entry.mine ? parent.width - width - 16 : 16
                    width: Math.min(body.implicitWidth + 28, parent.width * 0.78)
                    height: body.implicitHeight + 20
                    radius: 16
                    color: entry.mine ? Theme.text : Theme.surface
                    border.width: entry.mine ? 0 : 1
                    border.color: Theme.divider

                    TextEdit {
                        id: body

                        anchors.fill: parent
                        anchors.margins: 10
                        anchors.leftMargin: 14
                        anchors.rightMargin: 14
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.Wrap
                        textFormat: TextEdit.PlainText
                        text: entry.text
                        color: entry.mine ? Theme.background : Theme.text
                        selectionColor: Theme.accent
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                    }
                }
                HoverHandler {
                    id: entryHover
                }
            }

            // The feedback bar: on hover, while its note is open, and on the last rated answer.
            Row {
                objectName: "feedbackBar-" + entry.feedbackId
                x: 22
                spacing: 4
                visible: !entry.mine && entry.feedbackId !== ""
                         && (entryHover.hovered || barHover.hovered || entry.noteOpen
                             || (entry.lastRateable && entry.rating !== 0))

                HoverHandler {
                    id: barHover
                }

                FeedbackButton {
                    objectName: "thumbsUp-" + entry.feedbackId
                    icon: "thumb-up"
                    tip: "Buena respuesta"
                    chosen: entry.rating === 1
                    chosenColor: Theme.text
                    onClicked: RootController.workspace.conversation.thumbsUp(entry.feedbackId)
                }
                FeedbackButton {
                    objectName: "thumbsDown-" + entry.feedbackId
                    icon: "thumb-down"
                    tip: "Respuesta mejorable"
                    chosen: entry.rating === -1
                    chosenColor: Theme.error
                    onClicked: RootController.workspace.conversation.thumbsDown(entry.feedbackId)
                }
            }
            TextBox {
                objectName: "feedbackNote-" + entry.feedbackId
                x: 22
                width: Math.min(parent.width - 44, 420)
                visible: entry.noteOpen
                label: "¿Qué falló? (opcional, Enter para enviar)"
                placeholder: "¿Qué falló? (opcional, Enter para enviar)"
                onVisibleChanged: if (visible)
                    focusInput()
                onAccepted: RootController.workspace.conversation.submitNote(entry.feedbackId, text)
                onEscaped: RootController.workspace.conversation.cancelNote(entry.feedbackId)
            }
        }

        footer: Item {
            width: ListView.view ? ListView.view.width : 0
            height: RootController.workspace && RootController.workspace.conversation
                    && RootController.workspace.conversation.showThinking ? 40 : 0

            ThinkingIndicator {
                objectName: "thinkingIndicator"
                anchors.left: parent.left
                anchors.leftMargin: 24
                anchors.verticalCenter: parent.verticalCenter
                visible: parent.height > 0
            }
        }
    }

    Text {
        objectName: "loadingText"
        anchors.centerIn: transcript
        visible: view.conversation.loading && transcript.count === 0
        text: "Cargando conversación…"
        color: Theme.mutedText
        font.family: Theme.fontFamily
        font.pixelSize: 13
    }

    Column {
        objectName: "emptyState"
        anchors.centerIn: transcript
        width: Math.min(transcript.width - 48, 480)
        visible: view.conversation.empty && !view.conversation.showThinking
        spacing: 12

        AgentAvatar {
            anchors.horizontalCenter: parent.horizontalCenter
            color: view.conversation.channelColor
            seed: view.conversation.avatarId
            golden: view.conversation.golden
            size: 56
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: "Sin conversación todavía con " + view.conversation.channelName + "."
            color: Theme.mutedText
            font.family: Theme.fontFamily
            font.pixelSize: 14
        }
        Flow {
            width: parent.width
            spacing: 8

            Repeater {
                model: view.conversation.suggestions

                delegate: PillButton {
                    required property var modelData

                    kind: "outline"
                    implicitHeight: 34
                    text: modelData.label
                    ToolTip.visible: hovered.hovered
                    ToolTip.text: modelData.label
                    onClicked: RootController.workspace.conversation.send(modelData.prompt)

                    HoverHandler {
                        id: hovered
                    }
                }
            }
        }
    }

    // The last turn's failure.
    Rectangle {
        id: banner

        objectName: "errorBanner"
        anchors.bottom: composer.top
        anchors.bottomMargin: 8
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 40, 740)
        height: view.conversation.errorText !== "" ? 40 : 0
        visible: height > 0
        radius: 10
        color: Qt.rgba(0.88, 0.11, 0.28, 0.12)

        Text {
            objectName: "errorText"
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: view.conversation.errorText
            color: Theme.error
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }
        LinkText {
            objectName: "signInAgain"
            visible: view.conversation.errorKind === "auth"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: "Entrar de nuevo"
            color: Theme.error
            onClicked: RootController.workspace.signOut()
        }
    }

    // The agents and connectors that match the "@" being typed.
    Rectangle {
        objectName: "mentionList"
        anchors.bottom: composer.top
        anchors.bottomMargin: 6
        anchors.left: composer.left
        width: 320
        height: mentions.implicitHeight + 8
        visible: view.conversation.mentionEntries.length > 0
        radius: 12
        color: Theme.surface
        border.width: 1
        border.color: Theme.divider
        z: 2

        Column {
            id: mentions

            anchors.fill: parent
            anchors.margins: 4

            Repeater {
                model: view.conversation.mentionEntries

                delegate: Rectangle {
                    id: mention

                    required property int index
                    required property var modelData

                    objectName: "mention-" + mention.modelData.name
                    width: 312
                    height: 34
                    radius: 8
                    color: mention.index === RootController.workspace.conversation.mentionIndex ? Theme.divider
                                                                                                : "transparent"

                    Accessible.role: Accessible.ListItem
                    Accessible.name: mention.modelData.name

                    Item {
                        id: mark

                        anchors.left: parent.left
                        anchors.leftMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        width: 22
                        height: 22

                        AgentAvatar {
                            visible: mention.modelData.kind === "agent"
                            anchors.fill: parent
                            color: mention.modelData.blob
                            seed: mention.modelData.agentId !== "" ? mention.modelData.agentId : mention.modelData.name
                            size: 22
                        }
                        Rectangle {
                            visible: mention.modelData.kind === "connector"
                            anchors.fill: parent
                            radius: 5
                            color: mention.modelData.color

                            Text {
                                anchors.centerIn: parent
                                text: mention.modelData.name.charAt(0).toUpperCase()
                                color: "#ffffff"
                                font.family: Theme.fontFamily
                                font.pixelSize: 11
                                font.weight: Font.Bold
                            }
                        }
                    }
                    Text {
                        anchors.left: mark.right
                        anchors.leftMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        text: mention.modelData.name + (mention.modelData.hint !== "" ? "  " + mention.modelData.hint : "")
                        color: Theme.text
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                    }
                    Text {
                        anchors.right: parent.right
                        anchors.rightMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        text: mention.modelData.kind === "agent" ? "Agente" : "Conector"
                        color: Theme.mutedText
                        font.family: Theme.fontFamily
                        font.pixelSize: 11
                    }
                    HoverHandler {
                        onHoveredChanged: if (hovered)
                            RootController.workspace.conversation.mentionIndex = mention.index
                    }
                    // A press picks the entry and leaves the focus in the input. The composer is
                    // reached by its id, which this Qt's qmllint does not follow into a delegate.
                    // qmllint disable unqualified
                    TapHandler {
                        onTapped: input.text = RootController.workspace.conversation.pickMention(input.text, mention.index)
                    }
                    // qmllint enable unqualified
                }
            }
        }
    }

    // Composer.
    Rectangle {
        id: composer

        objectName: "composer"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 40, 740)
        height: 52
        radius: 26
        color: Theme.surface
        border.width: 1
        border.color: Theme.divider

        TextBox {
            id: input

            objectName: "composerInput"
            anchors.left: parent.left
            anchors.right: action.left
            anchors.verticalCenter: parent.verticalCenter
            anchors.leftMargin: 6
            border.width: 0
            color: "transparent"
            label: "Escribir a " + view.conversation.channelName
            placeholder: "Escribir a " + view.conversation.channelName
            input.onTextEdited: view.conversation.composerEdited(input.text)
            onAccepted: view.submit()
            onKeyPressed: event => {
                const c = view.conversation;
                if (c.mentionEntries.length === 0)
                    return;
                if (event.key === Qt.Key_Down) {
                    c.moveMention(1);
                } else if (event.key === Qt.Key_Up) {
                    c.moveMention(-1);
                } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Tab) {
                    input.text = c.pickMention(input.text, -1);
                } else if (event.key === Qt.Key_Escape) {
                    input.text = c.dropMention(input.text);
                } else {
                    return;
                }
                event.accepted = true;
            }
        }
        Rectangle {
            id: action

            objectName: view.conversation.busy ? "stopButton" : "sendButton"
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            width: 36
            height: 36
            radius: 18
            visible: view.conversation.busy || input.text.trim() !== ""
            color: Theme.text

            Accessible.role: Accessible.Button
            Accessible.name: view.conversation.busy ? "Detener" : "Enviar"
            Accessible.onPressAction: view.conversation.busy ? view.conversation.stop() : view.submit()
            ToolTip.visible: actionHover.hovered
            ToolTip.text: view.conversation.busy ? "Detener" : "Enviar"

            Icon {
                anchors.centerIn: parent
                name: view.conversation.busy ? "stop" : "send"
                size: 16
                color: Theme.background
            }
            HoverHandler {
                id: actionHover
            }
            TapHandler {
                onTapped: view.conversation.busy ? view.conversation.stop() : view.submit()
            }
        }
    }

    component FeedbackButton: Item {
        id: feedback

        property string icon
        property string tip
        property bool chosen: false
        property color chosenColor: Theme.text

        signal clicked

        width: 26
        height: 26

        Accessible.role: Accessible.Button
        Accessible.name: feedback.tip
        Accessible.onPressAction: feedback.clicked()
        ToolTip.visible: feedbackHover.hovered
        ToolTip.text: feedback.tip

        Icon {
            anchors.centerIn: parent
            name: feedback.icon
            size: 15
            color: feedback.chosen ? feedback.chosenColor : Theme.mutedText
        }
        HoverHandler {
            id: feedbackHover
        }
        TapHandler {
            onTapped: feedback.clicked()
        }
    }

    component HeaderButton: Item {
        id: button

        property string icon
        property string tip

        signal clicked

        width: 28
        height: 28

        Accessible.role: Accessible.Button
        Accessible.name: button.tip
        Accessible.onPressAction: button.clicked()
        ToolTip.visible: over.hovered
        ToolTip.text: button.tip

        Icon {
            anchors.centerIn: parent
            name: button.icon
            size: 17
            color: Theme.mutedText
        }
        HoverHandler {
            id: over
        }
        TapHandler {
            onTapped: button.clicked()
        }
    }
}
