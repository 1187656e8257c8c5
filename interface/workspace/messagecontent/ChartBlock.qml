import QtQuick
import Tolvin.Ui
import Tolvin.MessageContent

// A chart in a bordered card, drawn only once its payload is complete and sound.
Rectangle {
    id: card

    required property var payload
    required property string payloadState
    readonly property bool wide: true

    objectName: "chartBlock"
    width: parent ? parent.width : 0
    implicitWidth: 100000
    // Laid out and drawn by the answer's column only when true.
    readonly property bool shown: card.payloadState === "ok"
    height: card.shown ? column.implicitHeight + 24 : 0
    radius: 12
    color: "transparent"
    border.width: 1
    border.color: Theme.divider

    Column {
        id: column

        anchors.fill: parent
        anchors.margins: 12
        spacing: 6

        Text {
            visible: text !== ""
            text: card.payloadState === "ok" ? card.payload.title : ""
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: 13
            font.weight: Font.Bold
        }
        ChartItem {
            id: plot

            objectName: "chartItem"
            width: parent.width
            height: 220
            chart: card.payloadState === "ok" ? card.payload : ({})
            tickColor: Theme.mutedText
            gridColor: Theme.mutedText
            dark: Theme.dark
            highlighted: hover.hovered ? plot.indexAt(hover.point.position.x) : -1

            Accessible.role: Accessible.Chart
            Accessible.name: plot.textAlternative

            HoverHandler {
                id: hover
            }

            // The values of the category under the pointer.
            Rectangle {
                id: tip

                readonly property var details: plot.highlighted >= 0 ? plot.details(plot.highlighted) : ({})

                visible: plot.highlighted >= 0
                x: Math.min(Math.max(0, plot.centreOf(plot.highlighted) + 12), plot.width - width)
                y: 8
                width: tipColumn.implicitWidth + 16
                height: tipColumn.implicitHeight + 12
                radius: 8
                color: Theme.surface
                border.width: 1
                border.color: Theme.divider

                Column {
                    id: tipColumn

                    anchors.centerIn: parent
                    spacing: 2

                    Text {
                        text: tip.details.label ?? ""
                        color: Theme.text
                        font.family: Theme.fontFamily
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                    }
                    Repeater {
                        model: tip.details.lines ?? []

                        delegate: Text {
                            required property var modelData

                            text: modelData.name + ": " + modelData.value
                            color: modelData.color
                            font.family: Theme.fontFamily
                            font.pixelSize: 12
                        }
                    }
                }
            }
        }
        Row {
            visible: plot.legend.length > 0
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 12

            Repeater {
                model: plot.legend

                delegate: Row {
                    id: entry

                    required property var modelData

                    spacing: 5

                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 8
                        height: 8
                        radius: 2
                        color: entry.modelData.color
                    }
                    Text {
                        text: entry.modelData.name
                        color: Theme.mutedText
                        font.family: Theme.fontFamily
                        font.pixelSize: 11
                    }
                }
            }
        }
    }
}
