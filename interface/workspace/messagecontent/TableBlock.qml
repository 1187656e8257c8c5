import QtQuick
import Tolvin.Ui
import Tolvin.MessageContent

// A Markdown table in a bordered box that scrolls sideways: a light header row in small bold text,
// body cells under a thin rule.
Rectangle {
    id: table

    // What the block may do; offered by the answer's document.
    required property MessageActions actions

    required property var payload
    readonly property bool wide: true
    readonly property var header: table.payload.header ?? []
    readonly property var rows: table.payload.rows ?? []
    readonly property var aligns: table.payload.aligns ?? []
    readonly property int columns: table.header.length
    // Columns share the width, each at least wide enough for a short word.
    readonly property real columnWidth: Math.max(90, (table.width - 2) / Math.max(1, table.columns))

    objectName: "tableBlock"
    width: parent ? parent.width : 0
    implicitWidth: 100000
    height: grid.height + 2
    radius: 8
    color: "transparent"
    border.width: 1
    border.color: Theme.divider
    clip: true

    Accessible.role: Accessible.Table
    Accessible.name: "Tabla de " + table.rows.length + " filas: " + table.header.map(table.plain).join(", ")

    // A cell's words without their markup, for screen readers.
    function plain(html: string): string {
        return html.replace(/<[^>]*>/g, "").replace(/&lt;/g, "<").replace(/&gt;/g, ">").replace(/&quot;/g, "\"").replace(/&#39;/g, "'").replace(/&amp;/g, "&");
    }

    // The cells size themselves by the table, which this Qt's qmllint does not follow into
    // delegates.
    // qmllint disable unqualified
    Flickable {
        anchors.fill: parent
        anchors.margins: 1
        contentWidth: grid.width
        contentHeight: grid.height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: grid

            width: table.columnWidth * table.columns

            // Over growing counts, here and below: a table growing as it streams keeps the cells it
            // has made and only adds the new ones.
            Row {
                Repeater {
                    model: GrowingCount {
                        count: table.header.length
                    }

                    delegate: Rectangle {
                        id: head

                        required property int index
                        readonly property string modelData: table.header[head.index] ?? ""

                        width: table.columnWidth
                        height: headText.implicitHeight + 14
                        color: Theme.tableHeader
                        Accessible.role: Accessible.ColumnHeader
                        Accessible.name: table.plain(head.modelData)

                        Text {
                            id: headText

                            Accessible.ignored: true

                            anchors.fill: parent
                            anchors.margins: 7
                            textFormat: Text.RichText
                            wrapMode: Text.Wrap
                            text: head.modelData
                            color: Theme.text
                            linkColor: Theme.link
                            font.family: Theme.fontFamily
                            font.pixelSize: 12
                            font.weight: Font.Bold
                        }
                    }
                }
            }
            Repeater {
                model: GrowingCount {
                    count: table.rows.length
                }

                delegate: Row {
                    id: bodyRow

                    required property int index
                    readonly property var modelData: table.rows[bodyRow.index] ?? []

                    Accessible.role: Accessible.Row
                    Accessible.name: bodyRow.modelData.map(table.plain).join(", ")

                    Repeater {
                        model: GrowingCount {
                            count: bodyRow.modelData.length
                        }

                        delegate: Rectangle {
                            id: cell

                            required property int index
                            readonly property string modelData: bodyRow.modelData[cell.index] ?? ""

                            width: table.columnWidth
                            height: Math.max(cellText.implicitHeight + 14, 30)
                            color: "transparent"
                            Accessible.role: Accessible.Cell
                            Accessible.name: (table.header[cell.index] !== undefined ? table.plain(table.header[cell.index]) + ": " : "")
                                             + table.plain(cell.modelData)

                            Rectangle {
                                width: parent.width
                                height: 1
                                color: Theme.divider
                            }
                            Text {
                                id: cellText

                                Accessible.ignored: true

                                anchors.fill: parent
                                anchors.margins: 7
                                textFormat: Text.RichText
                                wrapMode: Text.Wrap
                                horizontalAlignment: (table.aligns[cell.index] ?? "left") === "right" ? Text.AlignRight
                                                   : (table.aligns[cell.index] ?? "left") === "center" ? Text.AlignHCenter
                                                   : Text.AlignLeft
                                text: cell.modelData
                                color: Theme.text
                                linkColor: Theme.link
                                font.family: Theme.fontFamily
                                font.pixelSize: 13
                                onLinkActivated: link => table.actions.followLink(link)
                            }
                        }
                    }
                }
            }
        }
    }
    // qmllint enable unqualified
}
