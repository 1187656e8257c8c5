import QtQuick
import Tolvin.Ui
import Tolvin.Proposals

// The conversation's pending proposals, between the transcript and the composer: approve or
// reject each; the answer shows for a few seconds. The cards take at most `maxCardsHeight` and
// scroll inside it, and the user may fold them to their count line.
Column {
    id: panel

    required property ProposalsController proposals
    property real maxCardsHeight: 200
    property bool folded: false
    readonly property bool shown: panel.proposals.count > 0 || panel.proposals.bannerShown

    objectName: "proposalsPanel"
    visible: panel.shown
    height: panel.shown ? implicitHeight : 0
    spacing: 6

    Rectangle {
        objectName: "proposalBanner"
        visible: panel.proposals.bannerShown
        width: parent.width
        height: bannerRow.implicitHeight + 16
        radius: 10
        color: panel.proposals.bannerOk ? Theme.successWash : Theme.errorWash

        Row {
            id: bannerRow

            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8

            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: panel.proposals.bannerOk ? "check" : "close"
                size: 14
                color: panel.proposals.bannerOk ? Theme.success : Theme.error
            }
            Text {
                objectName: "proposalBannerText"
                anchors.verticalCenter: parent.verticalCenter
                text: panel.proposals.bannerText
                color: panel.proposals.bannerOk ? Theme.success : Theme.error
                font.family: Theme.fontFamily
                font.pixelSize: 13
            }
        }
    }
    Item {
        width: panel.width
        height: Math.max(countText.implicitHeight, foldLink.implicitHeight)
        visible: panel.proposals.count > 1

        Text {
            id: countText

            objectName: "proposalCount"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: panel.proposals.count + " propuestas esperando tu aprobación"
            color: Theme.mutedText
            font.family: Theme.fontFamily
            font.pixelSize: 12
        }
        LinkText {
            id: foldLink

            objectName: "foldProposals"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: panel.folded ? "Mostrar" : "Ocultar"
            Accessible.name: (panel.folded ? "Mostrar " : "Ocultar ") + countText.text
            onClicked: panel.folded = !panel.folded
        }
    }
    Flickable {
        id: cardsView

        objectName: "proposalCards"
        width: panel.width
        height: panel.folded ? 0 : Math.min(cards.implicitHeight, Math.max(70, panel.maxCardsHeight))
        visible: !panel.folded
        contentHeight: cards.implicitHeight
        clip: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height

        Column {
            id: cards

            width: cardsView.width
            spacing: 6

            // The cards act on the panel's proposals, which this Qt's qmllint does not follow into
            // delegates.
            // qmllint disable unqualified
            Repeater {
                model: panel.proposals.cards

                delegate: Rectangle {
                    id: card

                    required property var modelData
                    readonly property bool deciding: panel.proposals.deciding.indexOf(card.modelData.id) >= 0

                    objectName: "proposal-" + card.modelData.id

                    // A button reached with Tab brings its card into sight.
                    function reveal() {
                        if (card.y < cardsView.contentY)
                            cardsView.contentY = card.y;
                        else if (card.y + card.height > cardsView.contentY + cardsView.height)
                            cardsView.contentY = card.y + card.height - cardsView.height;
                    }

                    width: panel.width
                    height: 62
                    radius: 12
                    color: Theme.surface
                    border.width: 1
                    border.color: Theme.divider

                    Column {
                        anchors.left: parent.left
                        anchors.right: buttons.left
                        anchors.margins: 12
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 4

                        Text {
                            width: parent.width
                            elide: Text.ElideRight
                            text: card.modelData.subject
                            color: Theme.text
                            font.family: Theme.fontFamily
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                        }
                        Row {
                            spacing: 6

                            Rectangle {
                                visible: panel.proposals.channelColor !== ""
                                anchors.verticalCenter: parent.verticalCenter
                                width: 7
                                height: 7
                                radius: 3.5
                                color: panel.proposals.channelColor !== "" ? panel.proposals.channelColor : "transparent"
                            }
                            Text {
                                text: card.modelData.detail
                                color: Theme.mutedText
                                font.family: Theme.fontFamily
                                font.pixelSize: 12
                            }
                        }
                    }
                    Row {
                        id: buttons

                        anchors.right: parent.right
                        anchors.rightMargin: 10
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: 8
                        spacing: 6

                        PillButton {
                            objectName: "reject-" + card.modelData.id
                            kind: "outline"
                            implicitHeight: 28
                            enabled: !card.deciding
                            text: "Rechazar"
                            Accessible.name: "Rechazar: " + card.modelData.subject
                            onClicked: panel.proposals.reject(card.modelData.id)
                            onActiveFocusChanged: if (activeFocus)
                                card.reveal()
                        }
                        PillButton {
                            objectName: "approve-" + card.modelData.id
                            implicitHeight: 28
                            enabled: !card.deciding
                            text: card.deciding ? "Ejecutando…" : "Aprobar"
                            Accessible.name: (card.deciding ? "Ejecutando: " : "Aprobar: ") + card.modelData.subject
                            onClicked: panel.proposals.approve(card.modelData.id)
                            onActiveFocusChanged: if (activeFocus)
                                card.reveal()
                        }
                    }
                }
            }
            // qmllint enable unqualified
        }
    }
    LinkText {
        objectName: "showMoreProposals"
        visible: panel.proposals.hidden > 0 && !panel.folded
        text: "Ver " + panel.proposals.hidden + " más"
        onClicked: panel.proposals.expanded = true
    }
    LinkText {
        objectName: "showFewerProposals"
        visible: panel.proposals.expanded && panel.proposals.hidden === 0 && panel.proposals.count > 3 && !panel.folded
        text: "Ver menos"
        onClicked: {
            panel.proposals.expanded = false;
            cardsView.contentY = 0;
        }
    }
}
