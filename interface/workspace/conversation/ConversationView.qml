import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Shapes
import Tolvin.Bridge
import Tolvin.Ui
import Tolvin.Proposals
import Tolvin.Conversation

// One channel: its header, the transcript with the thinking indicator, the error banner, the
// attachments and the composer. Files dropped anywhere on it are attached.
Rectangle {
    id: view

    required property ConversationController conversation
    property bool stickToBottom: true
    // Drags over the view: up on each enter, down on each leave, never below zero.
    property int dragDepth: 0
    readonly property bool busy: view.conversation.busy

    // What belongs to the workspace around the conversation.
    signal routinesRequested
    signal newConversationRequested
    signal signOutRequested

    objectName: "conversationView"
    color: Theme.background

    function submit() {
        if (view.conversation.send(input.text)) {
            input.text = "";
            view.conversation.composerEdited("");
            view.stickToBottom = true;
            focusSoon.restart();
        }
    }

    // Another field being typed in keeps its focus, except when the window was summoned.
    function focusComposer(always) {
        const current = view.Window.activeFocusItem;
        const typing = current !== null && current !== input.input
                       && (current instanceof TextInput || (current instanceof TextEdit && !current.readOnly));
        if (always || !typing)
            input.focusInput();
    }

    function pickConnector(name) {
        attachMenu.close();
        input.text = view.conversation.invokeConnector(input.text, name);
        view.conversation.composerEdited(input.text);
        input.focusInput();
    }

    Component.onCompleted: input.focusInput()

    Timer {
        id: followEnd

        interval: 0
        onTriggered: if (view.stickToBottom)
            transcript.positionViewAtEnd()
    }

    // The composer takes focus on the frame after a send.
    Timer {
        id: focusSoon

        interval: 0
        onTriggered: view.focusComposer(false)
    }
    onBusyChanged: if (!view.busy)
        view.focusComposer(false)

    Connections {
        target: DesktopBridge

        function onSummon() {
            view.focusComposer(true);
        }
    }
    Connections {
        target: view.conversation.actions

        function onImageShown(image) {
            viewer.image = image;
        }
        function onImageSaved(token, fileName, path) {
            if (fileName === "")
                return;
            toast.show(fileName, path);
        }
    }
    Connections {
        target: view.conversation.dictation

        function onTextChanged(text) {
            input.text = text;
        }
    }

    ConversationHeader {
        id: header

        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        conversation: view.conversation
        onRoutinesRequested: view.routinesRequested()
        onNewConversationRequested: view.newConversationRequested()
    }

    // Transcript.
    ListView {
        id: transcript

        objectName: "transcript"
        anchors.top: header.bottom
        anchors.bottom: proposalsPanel.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottomMargin: 8
        clip: true
        spacing: 10
        model: view.conversation
        boundsBehavior: Flickable.StopAtBounds
        // A row is a few pixels high until its blocks are laid out; rows made to fill the view
        // then grow and push the newest out of it. Kept while near, they are not made again.
        cacheBuffer: 2 * Math.max(transcript.height, 400)

        // Later, not while the list lays itself out: positioning makes it measure again.
        onContentHeightChanged: if (view.stickToBottom)
            followEnd.restart()
        onMovementEnded: view.stickToBottom = transcript.contentHeight - (transcript.contentY + transcript.height) < 120

        delegate: TranscriptEntry {
            // qmllint disable unqualified
            conversation: view.conversation
            // qmllint enable unqualified
        }

        footer: Item {
            width: ListView.view ? ListView.view.width : 0
            // qmllint disable unqualified
            height: view.conversation.showThinking ? 40 : 0
            // qmllint enable unqualified

            ThinkingIndicator {
                objectName: "thinkingIndicator"
                // qmllint disable unqualified
                conversation: view.conversation
                // qmllint enable unqualified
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

                // qmllint disable unqualified
                delegate: PillButton {
                    required property var modelData

                    kind: "outline"
                    implicitHeight: 34
                    text: modelData.label
                    ToolTip.visible: hovered.hovered
                    ToolTip.text: modelData.label
                    onClicked: view.conversation.send(modelData.prompt)
                // qmllint enable unqualified

                    HoverHandler {
                        id: hovered
                    }
                }
            }
        }
    }

    ProposalsPanel {
        id: proposalsPanel

        anchors.bottom: banner.top
        anchors.bottomMargin: proposalsPanel.shown ? 8 : 0
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 40, 768)
        proposals: view.conversation.proposals
    }

    // The last turn's failure.
    Rectangle {
        id: banner

        objectName: "errorBanner"
        anchors.bottom: chips.top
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
            onClicked: view.signOutRequested()
        }
    }

    // The files going with the next message.
    Flow {
        id: chips

        objectName: "attachmentChips"
        anchors.bottom: composer.top
        anchors.bottomMargin: view.conversation.attachments.length > 0 ? 8 : 0
        anchors.horizontalCenter: parent.horizontalCenter
        width: composer.width
        height: view.conversation.attachments.length > 0 ? implicitHeight : 0
        spacing: 6

        Repeater {
            model: view.conversation.attachments

            delegate: Rectangle {
                id: chip

                required property int index
                required property var modelData

                objectName: "attachment-" + chip.index
                width: chipRow.implicitWidth + 16
                height: 30
                radius: 15
                color: Theme.surface
                border.width: 1
                border.color: Theme.divider

                Row {
                    id: chipRow

                    anchors.centerIn: parent
                    spacing: 6

                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "paperclip"
                        size: 14
                        color: Theme.mutedText
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, 180)
                        elide: Text.ElideMiddle
                        text: chip.modelData.name
                        color: Theme.text
                        font.family: Theme.fontFamily
                        font.pixelSize: 12
                    }
                    Item {
                        objectName: "removeAttachment-" + chip.index
                        anchors.verticalCenter: parent.verticalCenter
                        width: 18
                        height: 18

                        Accessible.role: Accessible.Button
                        Accessible.name: "Quitar " + chip.modelData.name
                        // qmllint disable unqualified
                        Accessible.onPressAction: view.conversation.removeAttachment(chip.index)
                        // qmllint enable unqualified

                        Icon {
                            anchors.centerIn: parent
                            name: "close"
                            size: 12
                            color: Theme.mutedText
                        }
                        // Removing the chip takes this delegate away mid-click: a mouse area
                        // copes with that, a tap handler's release does not.
                        MouseArea {
                            anchors.fill: parent
                            // qmllint disable unqualified
                            onClicked: view.conversation.removeAttachment(chip.index)
                            // qmllint enable unqualified
                        }
                    }
                }
            }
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

                // qmllint disable unqualified
                delegate: Rectangle {
                    id: mention

                    required property int index
                    required property var modelData

                    objectName: "mention-" + mention.modelData.name
                    width: 312
                    height: 34
                    radius: 8
                    color: mention.index === view.conversation.mentionIndex ? Theme.divider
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
                            view.conversation.mentionIndex = mention.index
                // qmllint enable unqualified
                    }
                    // A press picks the entry and leaves the focus in the input. The composer is
                    // reached by its id, which this Qt's qmllint does not follow into a delegate.
                    // qmllint disable unqualified
                    TapHandler {
                        onTapped: input.text = view.conversation.pickMention(input.text, mention.index)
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

        IconButton {
            id: addButton

            objectName: "addButton"
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            icon: "plus"
            tip: "Añadir"
            onClicked: attachMenu.opened ? attachMenu.close() : attachMenu.open()
        }
        TextBox {
            id: input

            objectName: "composerInput"
            anchors.left: addButton.right
            anchors.right: dictate.visible ? dictate.left : action.left
            anchors.verticalCenter: parent.verticalCenter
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
        // Dictation, where the platform can listen.
        IconButton {
            id: dictate

            readonly property bool listening: view.conversation.dictation !== null
                                              && view.conversation.dictation.listening

            objectName: "dictateButton"
            visible: view.conversation.dictation !== null
            anchors.right: action.visible ? action.left : parent.right
            anchors.rightMargin: action.visible ? 4 : 8
            anchors.verticalCenter: parent.verticalCenter
            icon: "mic"
            tip: dictate.listening ? "Parar el dictado" : "Dictar"
            tint: dictate.listening ? Theme.error : Theme.mutedText
            onClicked: view.conversation.dictation.toggle(input.text)

            Rectangle {
                anchors.centerIn: parent
                width: 34
                height: 34
                radius: 17
                color: "transparent"
                border.width: 2
                border.color: Theme.error
                visible: dictate.listening
                opacity: 0.6

                SequentialAnimation on scale {
                    running: dictate.listening && !Theme.reducedMotion
                    loops: Animation.Infinite

                    NumberAnimation {
                        from: 0.8
                        to: 1.15
                        duration: 700
                    }
                    NumberAnimation {
                        from: 1.15
                        to: 0.8
                        duration: 700
                    }
                }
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
            visible: view.conversation.busy || input.text.trim() !== "" || view.conversation.attachments.length > 0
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

    // The "+" menu: files, then the connectors to invoke.
    Popup {
        id: attachMenu

        objectName: "attachMenu"
        parent: composer
        x: 0
        y: -height - 8
        width: 260
        padding: 6
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
        background: Rectangle {
            radius: 12
            color: Theme.surface
            border.width: 1
            border.color: Theme.divider
        }

        Column {
            width: attachMenu.availableWidth
            spacing: 2

            MenuEntry {
                objectName: "attachFilesEntry"
                width: parent.width
                text: "Adjuntar archivos"
                onClicked: {
                    attachMenu.close();
                    filePicker.open();
                }

                Icon {
                    anchors.centerIn: parent
                    name: "paperclip"
                    size: 15
                    color: Theme.text
                }
            }
            Rectangle {
                visible: view.conversation.connectors.length > 0
                width: parent.width
                height: 1
                color: Theme.divider
            }
            Text {
                visible: view.conversation.connectors.length > 0
                leftPadding: 10
                topPadding: 4
                bottomPadding: 2
                text: "Invocar conector"
                color: Theme.mutedText
                font.family: Theme.fontFamily
                font.pixelSize: 11
                font.weight: Font.DemiBold
            }
            Repeater {
                model: view.conversation.connectors

                delegate: MenuEntry {
                    id: connectorEntry

                    required property var modelData

                    objectName: "connector-" + connectorEntry.modelData.name
                    width: parent ? parent.width : 0
                    text: connectorEntry.modelData.name
                    hint: connectorEntry.modelData.hint
                    enabled: connectorEntry.modelData.enabled
                    // qmllint disable unqualified
                    onClicked: view.pickConnector(connectorEntry.modelData.name)
                    // qmllint enable unqualified

                    Rectangle {
                        anchors.centerIn: parent
                        width: 18
                        height: 18
                        radius: 4
                        color: connectorEntry.modelData.color

                        Text {
                            anchors.centerIn: parent
                            text: connectorEntry.modelData.name.charAt(0).toUpperCase()
                            color: "#ffffff"
                            font.family: Theme.fontFamily
                            font.pixelSize: 10
                            font.weight: Font.Bold
                        }
                    }
                }
            }
        }
    }

    FileDialog {
        id: filePicker

        title: "Adjuntar archivos"
        fileMode: FileDialog.OpenFiles
        nameFilters: ["Imágenes y PDF (*.png *.jpg *.jpeg *.gif *.webp *.bmp *.heic *.heif *.avif *.svg *.pdf)"]
        onAccepted: view.conversation.attachFiles(filePicker.selectedFiles, false)
    }

    DropArea {
        objectName: "dropArea"
        anchors.fill: parent

        onEntered: drag => {
            attachMenu.close();
            view.dragDepth += 1;
            drag.accept(Qt.CopyAction);
        }
        onExited: view.dragDepth = Math.max(0, view.dragDepth - 1)
        onDropped: drop => {
            view.dragDepth = 0;
            if (drop.hasUrls) {
                view.conversation.attachFiles(drop.urls, true);
                drop.accept(Qt.CopyAction);
            }
        }
    }

    // What a drop will do, while files are over the view.
    Rectangle {
        objectName: "dropOverlay"
        anchors.fill: parent
        anchors.margins: 12
        visible: view.dragDepth > 0
        radius: 18
        color: Qt.rgba(Theme.background.r, Theme.background.g, Theme.background.b, 0.92)
        z: 10

        Shape {
            id: dashes

            // A rounded rectangle inside the stroke.
            readonly property string outline: {
                const r = 18, w = dashes.width - 1, h = dashes.height - 1;
                return "M " + (r + 1) + " 1 L " + (w - r) + " 1 A " + r + " " + r + " 0 0 1 " + w + " " + (r + 1)
                        + " L " + w + " " + (h - r) + " A " + r + " " + r + " 0 0 1 " + (w - r) + " " + h
                        + " L " + (r + 1) + " " + h + " A " + r + " " + r + " 0 0 1 1 " + (h - r)
                        + " L 1 " + (r + 1) + " A " + r + " " + r + " 0 0 1 " + (r + 1) + " 1 Z";
            }

            anchors.fill: parent

            ShapePath {
                strokeColor: Theme.mutedText
                strokeWidth: 2
                strokeStyle: ShapePath.DashLine
                dashPattern: [4, 3]
                fillColor: "transparent"

                PathSvg {
                    path: dashes.outline
                }
            }
        }
        Column {
            anchors.centerIn: parent
            spacing: 8

            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "paperclip"
                size: 30
                color: Theme.text
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Suelta para adjuntar al mensaje"
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: 16
                font.weight: Font.DemiBold
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Imágenes y PDF · máx. 5"
                color: Theme.mutedText
                font.family: Theme.fontFamily
                font.pixelSize: 12
            }
        }
    }

    ImageViewer {
        id: viewer

        anchors.fill: parent
        z: 20
        actions: view.conversation.actions
    }

    DownloadToast {
        id: toast

        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 84
        z: 30
        actions: view.conversation.actions
    }
}
