import QtQuick
import Qt.labs.qmlmodels
import QtQuick.Dialogs
import Tolvin.Bridge
import Tolvin.Ui
import Tolvin.Proposals
import Tolvin.Conversation

// One channel: its header, the transcript with the thinking indicator, the error banner, the
// attachments and the composer. Files dropped anywhere on it are attached. Not a bound file: Qt
// 6.4 cannot make the transcript's header from a bound component.
Rectangle {
    id: view

    required property ConversationController conversation
    // A dialog or panel lies over the conversation: the composer does not take the focus from it.
    property bool covered: false
    // Drags over the view: up on each enter, down on each leave, never below zero.
    property int dragDepth: 0
    readonly property bool busy: view.conversation.busy

    // What belongs to the workspace around the conversation.
    signal routinesRequested
    signal newConversationRequested
    signal editorRequested(string teammateId)
    signal signOutRequested

    objectName: "conversationView"
    color: Theme.background

    function submit() {
        if (view.conversation.send(composerBar.field.text)) {
            composerBar.field.text = "";
            view.conversation.composer.edited("");
            transcript.toEnd();
            focusSoon.restart();
        }
    }

    // Another field being typed in keeps its focus, except when the window was summoned.
    function focusComposer(always) {
        if (view.covered && !always)
            return;
        const current = view.Window.activeFocusItem;
        const typing = current !== null && current !== composerBar.field.input
                       && (current instanceof TextInput || (current instanceof TextEdit && !current.readOnly));
        if (always || !typing)
            composerBar.field.focusInput();
    }

    function pickConnector(name) {
        attachMenu.close();
        composerBar.field.text = view.conversation.composer.invokeConnector(composerBar.field.text, name);
        composerBar.field.focusInput();
    }

    Component.onCompleted: if (!view.covered)
        composerBar.field.focusInput()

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
            composerBar.field.text = text;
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
        onEditorRequested: teammateId => view.editorRequested(teammateId)
    }

    // Transcript. Laid out from its end: the newest row is the list's first, at the bottom, so
    // that rows growing or arriving there keep the end in view with no scrolling code at all, while
    // a reader scrolled up stays where they are.
    ListView {
        id: transcript

        objectName: "transcript"
        // Reached with Tab; the arrows then go through the messages. Once inside, Tab goes on
        // through the current row, never back to the list itself.
        activeFocusOnTab: transcript.count > 0 && !transcript.currentItem?.activeFocus
        anchors.top: header.bottom
        anchors.bottom: proposalsPanel.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottomMargin: 8
        clip: true
        spacing: 10
        verticalLayoutDirection: ListView.BottomToTop
        model: NewestFirst {
            id: rows

            source: view.conversation
        }
        boundsBehavior: Flickable.StopAtBounds
        // No row is current until the keys or Tab pick one: the list keeps a current row made
        // wherever it lies.
        currentIndex: -1
        // Rows near the view stay made, so that scrolling back does not make them again.
        cacheBuffer: Math.max(transcript.height, 400)

        // What has the focus inside a row (a rating's note, a form's field, a button). The list
        // hands the focus to its current row whenever that row is made again (stored copies
        // replacing streamed ones); the focus then goes back here.
        property Item holder: null
        // The newest row is in view.
        readonly property bool atEnd: transcript.count === 0 || transcript.atYEnd || transcript.following

        function holds(item: Item): bool {
            for (let i = item; i !== null; i = i.parent) {
                if (i === transcript)
                    return true;
            }
            return false;
        }

        function toEnd() {
            transcript.following = true;
            transcript.positionViewAtBeginning();
        }

        // Whether the reader left the view at its end when they last moved it. The list keeps its
        // start in place while the newest row grows only when that row lies before the view; in
        // sight, the row is put back at the bottom in the same frame. Positioning at the first
        // row needs no other row, so nothing is made again.
        property bool following: true

        onMovementStarted: transcript.following = false
        onMovementEnded: transcript.following = transcript.atYEnd
        onContentHeightChanged: if (transcript.following && !transcript.atYEnd && !transcript.moving)
            transcript.positionViewAtBeginning()

        // The arrows pick the message above (older, a higher row) or below and bring it into sight.
        function step(by: int) {
            transcript.holder = null;
            transcript.currentIndex = Math.max(0, Math.min(transcript.count - 1, transcript.currentIndex - by));
            transcript.positionViewAtIndex(transcript.currentIndex, ListView.Contain);
            transcript.following = transcript.currentIndex === 0;
        }

        Keys.onUpPressed: transcript.step(-1)
        Keys.onDownPressed: transcript.step(1)
        Window.onActiveFocusItemChanged: {
            const focused = transcript.Window.activeFocusItem;
            // A row itself: Tab or the arrows, or the list handing it the focus, as it does to its
            // current row whenever rows come or go before it. What had the focus keeps it then.
            if (focused !== null && focused.parent === transcript.contentItem) {
                if (transcript.holder !== null && transcript.holder.visible)
                    transcript.holder.forceActiveFocus();
                return;
            }
            transcript.holder = focused !== null && focused !== transcript && transcript.holds(focused) ? focused : null;
        }
        onCurrentItemChanged: {
            if (transcript.holder !== null && transcript.holder.visible
                    && transcript.Window.activeFocusItem === transcript.currentItem)
                transcript.holder.forceActiveFocus();
        }
        // Tab lands on the lowest row in sight, not on the first of the conversation; the view
        // stays where it is.
        onActiveFocusChanged: {
            // Only when Tab brought the focus: a click in a message's text keeps it there.
            const focused = transcript.Window.activeFocusItem;
            if (!transcript.activeFocus || (focused !== transcript && focused !== transcript.currentItem))
                return;
            transcript.holder = null;
            const shown = transcript.indexAt(transcript.width / 2, transcript.contentY + transcript.height - 24);
            transcript.currentIndex = shown >= 0 ? shown : 0;
            transcript.currentItem?.forceActiveFocus(Qt.TabFocusReason);
        }

        // One file per kind of entry; a row whose kind changes is made anew by the model.
        delegate: DelegateChooser {
            role: "kind"

            DelegateChoice {
                roleValue: "user"

                UserMessage {
                    // qmllint disable unqualified
                    onRetryRequested: view.conversation.retry()
                    // qmllint enable unqualified
                }
            }
            DelegateChoice {
                roleValue: "handoff"

                HandOffLine {
                    // qmllint disable unqualified
                    conversation: view.conversation
                    // qmllint enable unqualified
                }
            }
            DelegateChoice {
                roleValue: "answer"

                AnswerMessage {
                    // qmllint disable unqualified
                    conversation: view.conversation
                    // qmllint enable unqualified
                }
            }
        }

        // The list's start, so at its bottom, under the newest row. Always as high: a start that
        // changed its size would move every row above it, and a reader scrolled up with them.
        header: Item {
            width: ListView.view ? ListView.view.width : 0
            height: 40

            ThinkingIndicator {
                objectName: "thinkingIndicator"
                // qmllint disable unqualified
                conversation: view.conversation
                // qmllint enable unqualified
                // Where an answer's avatar stands, in the centred message column.
                anchors.left: parent.left
                anchors.leftMargin: (parent.width - Math.min(parent.width, 768)) / 2
                anchors.verticalCenter: parent.verticalCenter
                // qmllint disable unqualified
                visible: view.conversation.showThinking
                // qmllint enable unqualified
            }
        }
    }

    // Back to the newest row, for a reader scrolled up: beside the messages' column.
    Rectangle {
        anchors.right: transcript.right
        anchors.rightMargin: Math.max(24, (transcript.width - 768) / 2 - width - 8)
        anchors.bottom: transcript.bottom
        anchors.bottomMargin: 8
        z: 1
        visible: !transcript.atEnd
        width: 36
        height: 36
        radius: 18
        color: Theme.surface
        border.width: 1
        border.color: Theme.divider

        IconButton {
            objectName: "toEndButton"
            anchors.fill: parent
            iconSize: 18
            icon: "arrow-down"
            tip: "Ir al final"
            // Pressed from the keyboard, the button goes away with the focus: the composer takes it.
            onClicked: {
                const held = activeFocus;
                transcript.toEnd();
                if (held)
                    composerBar.field.focusInput();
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

    EmptyConversation {
        anchors.centerIn: transcript
        width: Math.min(transcript.width - 48, 480)
        conversation: view.conversation
    }

    ProposalsPanel {
        id: proposalsPanel

        anchors.bottom: banner.top
        anchors.bottomMargin: proposalsPanel.shown ? 8 : 0
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 40, 768)
        // About a third of the conversation, so that the transcript keeps the rest.
        maxCardsHeight: Math.round(view.height / 3) - 48
        proposals: view.conversation.proposals
    }

    TurnErrorBanner {
        id: banner

        anchors.bottom: chips.top
        anchors.bottomMargin: 8
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 40, 740)
        conversation: view.conversation
        onSignInRequested: view.signOutRequested()
    }

    AttachmentChips {
        id: chips

        anchors.bottom: composerBar.top
        anchors.bottomMargin: view.conversation.composer.attachments.length > 0 ? 8 : 0
        anchors.horizontalCenter: parent.horizontalCenter
        width: composerBar.width
        composer: view.conversation.composer
    }

    MentionList {
        anchors.bottom: composerBar.top
        anchors.bottomMargin: 6
        anchors.left: composerBar.left
        z: 2
        composer: view.conversation.composer
        onPicked: index => composerBar.field.text = view.conversation.composer.pickMention(composerBar.field.text, index)
    }

    ComposerBar {
        id: composerBar

        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 40, 740)
        conversation: view.conversation
        onAddRequested: attachMenu.opened ? attachMenu.close() : attachMenu.open()
        onSubmitted: view.submit()
    }

    AttachMenu {
        id: attachMenu

        // Above the composer. Not parented to it: a popup reparented to an item of this view
        // cannot make its entries in Qt 6.4.
        x: composerBar.x
        y: composerBar.y - implicitHeight - 8
        composer: view.conversation.composer
        onFilesRequested: filePicker.open()
        onConnectorPicked: name => view.pickConnector(name)
    }

    FileDialog {
        id: filePicker

        title: "Adjuntar archivos"
        // Qt's own labels would be English.
        acceptLabel: "Abrir"
        rejectLabel: "Cancelar"
        fileMode: FileDialog.OpenFiles
        nameFilters: ["Imágenes y PDF (*.png *.jpg *.jpeg *.gif *.webp *.bmp *.heic *.heif *.avif *.svg *.pdf)"]
        onAccepted: view.conversation.composer.attachFiles(filePicker.selectedFiles, false)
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
                view.conversation.composer.attachFiles(drop.urls, true);
                drop.accept(Qt.CopyAction);
            }
        }
    }

    DropOverlay {
        anchors.fill: parent
        anchors.margins: 12
        visible: view.dragDepth > 0
        z: 10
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
