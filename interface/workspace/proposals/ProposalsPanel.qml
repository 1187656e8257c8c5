import QtQuick
import Tolvin.Ui
import Tolvin.Proposals

// The conversation's pending proposals, between the transcript and the composer: approve or
// reject each; the answer shows for a few seconds.
Column {
    id: panel

    required property ProposalsController proposals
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
    Text {
        objectName: "proposalCount"
        visible: panel.proposals.count > 1
        text: panel.proposals.count + " propuestas esperando tu aprobación"
        color: Theme.mutedText
        font.family: Theme.fontFamily
        font.pixelSize: 12
    }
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
                    onClicked: panel.proposals.reject(card.modelData.id)
                }
                PillButton {
                    objectName: "approve-" + card.modelData.id
                    implicitHeight: 28
                    enabled: !card.deciding
                    text: card.deciding ? "Ejecutando…" : "Aprobar"
                    onClicked: panel.proposals.approve(card.modelData.id)
                }
            }
        }
    }
    // qmllint enable unqualified
    LinkText {
        objectName: "showMoreProposals"
        visible: panel.proposals.hidden > 0
        text: "Ver " + panel.proposals.hidden + " más"
        onClicked: panel.proposals.expanded = true
    }
}
